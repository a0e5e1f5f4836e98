// The catalogue's public pieces: track, playlist and library screens, the library side panel and the playlist records.
export { AppleTrackScreen, VeltoTrackScreen } from './track-page.tsx';
export { PlaylistScreen } from './playlist-page.tsx';
export { AddTracksScreen } from './add-tracks-page.tsx';
export { LibraryPage } from './library-page.tsx';
export { LibrarySidePanel } from './playlist-lists.tsx';
export { usePlaylistStore, type PlaylistSummary, type PlaylistDetail, type PlaylistItem, type PlaylistVisibility } from './playlist-store.ts';
export { playlistRowLine, trackCountText } from './playlist-texts.ts';
export { playlistPath, playlistAddPath } from './playlist-paths.ts';
