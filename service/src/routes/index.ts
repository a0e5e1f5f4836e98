import type { FastifyInstance } from 'fastify';
import type { Services } from '../context.ts';
import type { Router } from '../router.ts';
import { registerAccountRoutes } from './accounts.ts';
import { registerCatalogRoutes } from './catalog.ts';
import { registerCommentRoutes } from './comments.ts';
import { registerDiscoverRoutes } from './discover.ts';
import { registerFeedRoutes } from './feed.ts';
import { registerMessagingRoutes } from './messaging.ts';
import { registerPlaylistRoutes } from './playlists.ts';
import { registerProfileRoutes } from './profiles.ts';
import { registerReportRoutes } from './reports.ts';
import { registerSectionRoutes } from './sections.ts';
import { registerSocialRoutes } from './social.ts';
import { registerTrackRoutes } from './tracks.ts';

/** Every endpoint group of the API, each in its own file. */
export function registerApiRoutes(r: Router, app: FastifyInstance, svc: Services): void {
  registerAccountRoutes(r, app, svc);
  registerProfileRoutes(r, svc);
  registerSocialRoutes(r, svc);
  registerSectionRoutes(r, svc);
  registerTrackRoutes(r, svc);
  registerCatalogRoutes(r, svc);
  registerPlaylistRoutes(r, svc);
  registerDiscoverRoutes(r, svc);
  registerCommentRoutes(r, svc);
  registerFeedRoutes(r, svc);
  registerReportRoutes(r, svc);
  registerMessagingRoutes(r, svc);
}
