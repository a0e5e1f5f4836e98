// The catalogue's public pieces: the song records, their playable items, the track screens and stores.
export {
  appleMusicSongUrl,
  catalogSource,
  creditedArtistLine,
  isOutsideSource,
  trackRoute,
  type ArtistName,
  type CatalogSong,
  type OutsideSource,
  type SourceKind,
  type TrackOwner,
  type VeltoTrack,
} from './music-records.ts';
export { itemFromCatalogSong, itemFromVeltoTrack } from './playable.ts';
export { AppleTrackScreen, VeltoTrackScreen } from './track-page.tsx';
export { useTrackEntry, useTrackStore, trackKey, type TrackEntry, type TrackKind } from './track-store.ts';
export { usePlaylistStore, type PlaylistDetail, type PlaylistItem, type PlaylistSummary, type PlaylistVisibility } from './playlist-store.ts';
export { joinedLine, lastUpdatedText, releaseYear, sourceLabel, trackDuration } from './track-format.ts';
