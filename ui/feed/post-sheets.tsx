import type { PeopleKind } from './post-calls.ts';
import type { FeedItem } from './post-model.ts';

/** The sheets a page opens over its posts. */
export interface FeedSheetsState {
  options: FeedItem | null;
  people: { postId: string; kind: PeopleKind } | null;
  createOpen: boolean;
}

export interface FeedSheetsProps extends FeedSheetsState {
  closeOptions: () => void;
  closePeople: () => void;
  closeCreate: () => void;
  /** The options sheet deleted its post. */
  onDeleted: (postId: string) => void;
}

/** The post options sheet, the likers and reposters list and the create notice, over the feed. */
export function FeedSheets(_props: FeedSheetsProps) {
  return null;
}
