import { Link, useParams } from 'react-router';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { usePlayerControls } from '../player/index.ts';
import { Hero, MarkButton, MusicPage, PlayButton, SectionTitle, SongRows } from './music-page-parts.tsx';
import { albumMeta, albumMetaLine, albumName, albumQueue } from './music-pages.ts';
import { artistRoute, catalogSource, trackRoute, type AlbumDetail } from './music-records.ts';
import { useMusicRecord, useMusicRecordStore, type AlbumMark } from './music-record-store.ts';

/** "/albums/apple/:sourceId": an album of an outside catalogue. */
export function AlbumScreen() {
  const { sourceId = '' } = useParams();
  const { record, loading, error } = useMusicRecord('album', sourceId);
  const toggleAlbumMark = useMusicRecordStore((s) => s.toggleAlbumMark);
  const { playQueue } = usePlayerControls();
  const toggle = (mark: AlbumMark) => toggleAlbumMark(sourceId, mark);

  return (
    <MusicPage
      meta={record ? albumMeta(sourceId, record) : null}
      fallbackTitle="Album · Velto Music"
      loading={loading}
      loadingText="Loading album…"
      error={error}
      hasRecord={record !== null}
    >
      {record ? <AlbumView detail={record} onToggle={toggle} onPlay={(items) => playQueue(items, { source: albumName(record) })} /> : null}
    </MusicPage>
  );
}

function AlbumView({
  detail,
  onToggle,
  onPlay,
}: {
  detail: AlbumDetail;
  onToggle: (mark: AlbumMark) => void;
  onPlay: (items: ReturnType<typeof albumQueue>) => void;
}) {
  const queue = albumQueue(detail);
  const artist = detail.artist;
  let subtitle = null;
  if (artist?.name && artist.source_id) subtitle = <Link to={artistRoute({ id: artist.source_id, source_id: artist.source_id })}>{artist.name}</Link>;
  else if (artist?.name) subtitle = artist.name;
  const albumArt = detail.album.artwork_url;
  return (
    <>
      <Hero artworkUrl={sizedArtworkUrl(albumArt, 600)} title={albumName(detail)} subtitle={subtitle} meta={albumMetaLine(detail)}>
        <PlayButton disabled={queue.length === 0} onPlay={() => onPlay(queue)} />
        <MarkButton label="Like" on={detail.viewer.isLiked} icon="heart" onIcon="heart-filled" onToggle={() => onToggle('isLiked')} />
        <MarkButton label="Save" on={detail.viewer.isSaved} icon="bookmark" onIcon="bookmark-filled" onToggle={() => onToggle('isSaved')} />
      </Hero>
      <section>
        <SectionTitle>Tracks</SectionTitle>
        <SongRows
          label="Tracks"
          rows={detail.songs.map((song) => ({
            playId: song.id,
            to: trackRoute(song.id, catalogSource(song), song.source_id),
            imageUrl: sizedArtworkUrl(song.artwork_url || albumArt, 120),
            title: song.name || 'Track',
            subtitle: song.artist_name || artist?.name || 'Apple Music',
          }))}
        />
      </section>
    </>
  );
}
