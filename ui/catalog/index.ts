// The catalogue's public pieces: the music records and their addresses, their playable items, the screens, the library side panel and the stores.
export {
  albumRoute,
  appleMusicSongUrl,
  artistRoute,
  catalogSource,
  creditedArtistLine,
  isOutsideSource,
  releaseRoute,
  trackRoute,
  type AlbumDetail,
  type ArtistDetail,
  type ArtistName,
  type CatalogAlbum,
  type CatalogArtist,
  type CatalogSong,
  type OutsideSource,
  type ReleaseDetail,
  type SourceKind,
  type TrackOwner,
  type VeltoRelease,
  type VeltoTrack,
} from './music-records.ts';
export { itemFromCatalogSong, itemFromVeltoTrack } from './playable.ts';
export { AppleTrackScreen, VeltoTrackScreen } from './track-page.tsx';
export { useTrackEntry, useTrackStore, trackKey, type TrackEntry, type TrackKind } from './track-store.ts';
export { readPlaylistSummary, usePlaylistStore, type PlaylistDetail, type PlaylistItem, type PlaylistSummary, type PlaylistVisibility } from './playlist-store.ts';
export { joinedLine, lastUpdatedText, releaseYear, sourceLabel, trackDuration } from './track-format.ts';
export { AlbumScreen } from './album-page.tsx';
export { ArtistScreen } from './artist-page.tsx';
export { ReleaseScreen } from './release-page.tsx';
export { DiscoverScreen } from './discover-page.tsx';
export { LyricsPanel } from './lyrics-panel.tsx';
export { LyricsScreen } from './lyrics-page.tsx';
export { PlaylistScreen } from './playlist-page.tsx';
export { AddTracksScreen } from './add-tracks-page.tsx';
export { LibraryPage } from './library-page.tsx';
export { LibrarySidePanel } from './playlist-lists.tsx';
export { playlistRowLine } from './playlist-texts.ts';
export { trackCountText, type TrackCountWording } from './music-records.ts';
export { AppleBrowsePage } from './apple-browse-page.tsx';
export { AppleSearchPage } from './apple-search-page.tsx';
export { readOutsideResults, searchOutsideCatalogue, type OutsideResult, type OutsideResults, type OutsideSearchType } from './outside-search.ts';
