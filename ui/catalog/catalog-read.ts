/**
 * Readers of the catalogue's answers: each turns whatever the service sent into the typed record,
 * keeping text only where text is expected and numbers only where numbers are, so that no screen
 * meets an object where it expects a name. A list that is not a list reads as empty; elements that
 * are not objects, or lack the id their address needs, are left out.
 */
import type {
  AlbumDetail,
  ArtistDetail,
  ArtistName,
  CatalogAlbum,
  CatalogArtist,
  CatalogSong,
  ReleaseDetail,
  TrackCredit,
  TrackOwner,
  VeltoRelease,
  VeltoTrack,
} from './music-records.ts';
import { countOf, flagOf, idOf, isRecord, listOf, numberOf, objectsOf, textOf, type Fields } from '../core/lib/fields.ts';


function personOf(value: unknown): ArtistName | null {
  if (!isRecord(value)) return null;
  return { display_name: textOf(value.display_name), username: textOf(value.username) };
}

function ownerOf(value: unknown): TrackOwner | null {
  if (!isRecord(value)) return null;
  return { id: idOf(value.id), display_name: textOf(value.display_name), username: textOf(value.username) };
}

function creditsOf(value: unknown): TrackCredit[] | null {
  if (!Array.isArray(value)) return null;
  return objectsOf(value).map((entry) => ({
    artist: personOf(entry.artist),
    is_primary: flagOf(entry.is_primary),
    display_name: textOf(entry.display_name),
    username: textOf(entry.username),
  }));
}

export function readVeltoTrack(fields: Fields): VeltoTrack | null {
  const id = idOf(fields.id);
  if (!id) return null;
  const sentOwner = ownerOf(fields.owner);
  const postedBy = textOf(fields.owner_username);
  const owner = sentOwner ?? (postedBy !== null ? { id: null, display_name: null, username: postedBy } : null);
  return {
    id,
    name: textOf(fields.name) ?? textOf(fields.title),
    artwork_url: textOf(fields.artwork_url),
    music_url: textOf(fields.music_url),
    moment_url: textOf(fields.moment_url),
    duration_ms: numberOf(fields.duration_ms),
    has_lyrics: flagOf(fields.has_lyrics),
    bpm: numberOf(fields.bpm),
    explicit: flagOf(fields.explicit),
    release_date: textOf(fields.release_date),
    created_at: textOf(fields.created_at),
    updated_at: textOf(fields.updated_at),
    owner_id: idOf(fields.owner_id) ?? owner?.id ?? null,
    owner,
    credits: creditsOf(fields.credits),
    artists: creditsOf(fields.artists),
    like_count: countOf(fields.like_count),
    save_count: countOf(fields.save_count),
  };
}

export function readCatalogSong(fields: Fields): CatalogSong | null {
  const id = idOf(fields.id);
  if (!id) return null;
  return {
    id,
    source: textOf(fields.source),
    source_id: idOf(fields.source_id),
    name: textOf(fields.name),
    artwork_url: textOf(fields.artwork_url),
    preview_url: textOf(fields.preview_url),
    release_date: textOf(fields.release_date),
    created_at: textOf(fields.created_at),
    updated_at: textOf(fields.updated_at),
    artist_name: textOf(fields.artist_name),
    artist: isRecord(fields.artist) ? { name: textOf(fields.artist.name) } : null,
    like_count: countOf(fields.like_count),
    save_count: countOf(fields.save_count),
  };
}

/** An album; without a catalogue id it keeps an empty one, which routes and marks refuse. */
function albumOf(fields: Fields): CatalogAlbum {
  return {
    id: idOf(fields.id) ?? '',
    source: textOf(fields.source),
    source_id: idOf(fields.source_id),
    name: textOf(fields.name),
    artwork_url: textOf(fields.artwork_url),
    release_date: textOf(fields.release_date),
    track_count: numberOf(fields.track_count),
    artist_name: textOf(fields.artist_name),
    artist: isRecord(fields.artist) ? { name: textOf(fields.artist.name) } : null,
  };
}

function artistOf(fields: Fields): CatalogArtist {
  return {
    id: idOf(fields.id) ?? '',
    source: textOf(fields.source),
    source_id: idOf(fields.source_id),
    name: textOf(fields.name),
    image_url: textOf(fields.image_url),
    has_full_discography: typeof fields.has_full_discography === 'boolean' ? fields.has_full_discography : null,
  };
}

/** An album of a list: left out without an id to open it by. */
export function readCatalogAlbum(fields: Fields): CatalogAlbum | null {
  const album = albumOf(fields);
  return album.id || album.source_id ? album : null;
}

export function readCatalogArtist(fields: Fields): CatalogArtist | null {
  const artist = artistOf(fields);
  return artist.id || artist.source_id ? artist : null;
}

function resultOf(answer: unknown, field: string, failure: string): Fields {
  if (!isRecord(answer) || !isRecord(answer[field])) throw new Error(failure);
  return answer;
}

export function readAlbumDetail(answer: unknown, failure: string): AlbumDetail {
  const body = resultOf(answer, 'album', failure);
  const viewer = isRecord(body.viewer) ? body.viewer : {};
  return {
    album: albumOf(body.album as Fields),
    artist: isRecord(body.artist) ? { name: textOf(body.artist.name), source_id: idOf(body.artist.source_id) } : null,
    songs: listOf(body.songs, readCatalogSong),
    viewer: { isLiked: flagOf(viewer.isLiked), isSaved: flagOf(viewer.isSaved) },
  };
}

export function readArtistDetail(answer: unknown, failure: string): ArtistDetail {
  const body = resultOf(answer, 'artist', failure);
  const viewer = isRecord(body.viewer) ? body.viewer : {};
  return {
    artist: artistOf(body.artist as Fields),
    albums: listOf(body.albums, readCatalogAlbum),
    songs: listOf(body.songs, readCatalogSong),
    viewer: { isFan: flagOf(viewer.isFan), isOwner: flagOf(viewer.isOwner) },
  };
}

export function readReleaseDetail(answer: unknown, failure: string): ReleaseDetail {
  const body = resultOf(answer, 'album', failure);
  const album = body.album as Fields;
  const release: VeltoRelease = {
    id: idOf(album.id),
    name: textOf(album.name),
    artwork_url: textOf(album.artwork_url),
    release_type: textOf(album.release_type),
    release_date: textOf(album.release_date),
    track_count: numberOf(album.track_count),
  };
  return { album: release, owner: ownerOf(body.owner), tracks: listOf(body.tracks, readVeltoTrack) };
}
