// The catalogue's public face: records, routes and screens other features may use.
export {
  albumRoute,
  artistRoute,
  catalogSource,
  creditedArtistLine,
  isOutsideSource,
  releaseRoute,
  trackCountText,
  trackRoute,
  type AlbumDetail,
  type ArtistDetail,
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
export { AlbumScreen } from './album-page.tsx';
export { ArtistScreen } from './artist-page.tsx';
export { ReleaseScreen } from './release-page.tsx';
export { DiscoverScreen } from './discover-page.tsx';
export { LyricsPanel } from './lyrics-panel.tsx';
export { LyricsScreen } from './lyrics-page.tsx';
