// What the album, artist and release pages show and play, apart from how they draw it.
import { appleAlbumLink, appleArtistLink, releaseLink, sizedArtworkUrl } from '../core/meta/links.ts';
import type { PlayableItem } from '../player/index.ts';
import { itemFromCatalogSong, itemFromVeltoTrack } from './playable.ts';
import { readAlbumDetail, readArtistDetail, readReleaseDetail } from './catalog-read.ts';
import { request, endpoints } from '../core/api/index.ts';
import type { AlbumDetail, ArtistDetail, CatalogSong, ReleaseDetail } from './music-records.ts';
import { recordTrackCount, trackCountText } from './music-records.ts';
import { joinedLine, releaseYear } from './track-format.ts';

export const ALBUM_FAILED = 'Couldnt load album';
export const ARTIST_FAILED = 'Couldnt load artist';
export const RELEASE_FAILED = 'Couldnt load release';

export const loadAlbum = async (id: string) => readAlbumDetail(await request(endpoints.appleAlbum(id)), ALBUM_FAILED);
export const loadArtist = async (id: string) => readArtistDetail(await request(endpoints.appleArtist(id)), ARTIST_FAILED);
export const loadRelease = async (id: string) => readReleaseDetail(await request(endpoints.veltoRelease(id)), RELEASE_FAILED);

/** Fetches the artist's whole discography on the service, then the artist again. */
export async function loadArtistWithDiscography(id: string): Promise<ArtistDetail> {
  await request(endpoints.appleArtistLoadDiscography(id));
  return loadArtist(id);
}

export interface PageMetaFields {
  title: string;
  description: string;
  image: string | null;
  url: string;
  type: string;
}

function described(name: string, by: string | null | undefined): string {
  return by ? `${name} by ${by} on Velto Music` : `${name} on Velto Music`;
}

function playable<T>(entries: T[], toItem: (entry: T) => PlayableItem | null): PlayableItem[] {
  const items: PlayableItem[] = [];
  for (const entry of entries) {
    const item = toItem(entry);
    if (item) items.push(item);
  }
  return items;
}

function catalogQueue(songs: CatalogSong[], artistOf: (song: CatalogSong) => string | null | undefined): PlayableItem[] {
  return playable(songs, (song) => itemFromCatalogSong(song, artistOf(song)));
}

export const albumName = (detail: AlbumDetail) => detail.album.name || 'Album';
export const artistName = (detail: ArtistDetail) => detail.artist.name || 'Artist';
export const releaseName = (detail: ReleaseDetail) => detail.album.name || 'Release';
export const ownerName = (detail: ReleaseDetail) => detail.owner?.display_name || detail.owner?.username || null;

/** The album's songs with a preview, each with its own artist or else the album's. */
export function albumQueue(detail: AlbumDetail): PlayableItem[] {
  return catalogQueue(detail.songs, (song) => song.artist_name || detail.artist?.name);
}

/** The artist's songs with a preview, all credited to the artist. */
export function artistQueue(detail: ArtistDetail): PlayableItem[] {
  return catalogQueue(detail.songs, () => detail.artist.name);
}

/** The release's tracks with audio, in order, credited to the owner and dressed in the release's artwork. */
export function releaseQueue(detail: ReleaseDetail): PlayableItem[] {
  const owner = ownerName(detail);
  return playable(detail.tracks, (track) => {
    const item = itemFromVeltoTrack(track);
    if (!item) return null;
    return {
      ...item,
      artistName: owner,
      artworkUrl: track.artwork_url || detail.album.artwork_url || null,
      ownerId: track.owner_id || detail.owner?.id || null,
    };
  });
}

export function albumMetaLine(detail: AlbumDetail): string {
  return joinedLine([releaseYear(detail.album.release_date), trackCountText(recordTrackCount(detail.album.track_count, detail.songs.length), 'plural'), 'Apple Music']);
}

export function releaseMetaLine(detail: ReleaseDetail): string {
  return joinedLine([
    detail.album.release_type ? detail.album.release_type.replaceAll('_', ' ') : null,
    releaseYear(detail.album.release_date),
    trackCountText(recordTrackCount(detail.album.track_count, detail.tracks.length), 'plural'),
  ]);
}

export function albumMeta(routeId: string, detail: AlbumDetail): PageMetaFields {
  const name = albumName(detail);
  return {
    title: `${name} · Velto Music`,
    description: described(name, detail.artist?.name),
    image: sizedArtworkUrl(detail.album.artwork_url, 600),
    url: appleAlbumLink(routeId),
    type: 'music.album',
  };
}

export function artistMeta(routeId: string, detail: ArtistDetail): PageMetaFields {
  return {
    title: `${artistName(detail)} · Velto Music`,
    description: `${artistName(detail)} on Velto Music`,
    image: sizedArtworkUrl(detail.artist.image_url, 600),
    url: appleArtistLink(routeId),
    type: 'profile',
  };
}

export function releaseMeta(routeId: string, detail: ReleaseDetail): PageMetaFields {
  const name = releaseName(detail);
  return {
    title: `${name} · Velto Music`,
    description: described(name, ownerName(detail)),
    image: sizedArtworkUrl(detail.album.artwork_url, 600),
    url: releaseLink(routeId),
    type: 'music.album',
  };
}
