import type { EventEmitter } from 'node:events';
import type { ServiceOptions } from './config.ts';
import type { Db } from './db/database.ts';
import type { MediaStore } from './media/media-store.ts';
import type { RealtimeHub } from './realtime.ts';
import type { LoginLimiter } from './security.ts';

export interface Origins {
  api: string;
  storage: string;
  streaming: string;
}

/** What every part of the running service shares. Origins are filled in once the listeners are up. */
export interface Services {
  db: Db;
  options: ServiceOptions;
  /** The key that signs upload addresses: the setting's, or the one generated for the data folder. */
  uploadSigningKey: string;
  origins: Origins;
  trustedOrigins: Set<string>;
  media: MediaStore;
  realtime: RealtimeHub;
  limiter: LoginLimiter;
  log: (message: string) => void;
  /** In-process notices between parts: 'message' (conversationId, senderId) after a message is stored. */
  events: EventEmitter;
}
