// The catalogue's public pieces: the song records, their playable items, the track, playlist and library screens, the library side panel and the stores.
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
export { PlaylistScreen } from './playlist-page.tsx';
export { AddTracksScreen } from './add-tracks-page.tsx';
export { LibraryPage } from './library-page.tsx';
export { LibrarySidePanel } from './playlist-lists.tsx';
export { playlistRowLine, trackCountText } from './playlist-texts.ts';
export { AppleBrowsePage } from './apple-browse-page.tsx';
export { AppleSearchPage } from './apple-search-page.tsx';
