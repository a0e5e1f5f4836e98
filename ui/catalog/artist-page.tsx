import { Link, useParams } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { usePlayerControls, type PlayableItem } from '../player/index.ts';
import { Hero, MusicPage, PlayButton, SectionTitle, SongRows } from './music-page-parts.tsx';
import { artistMeta, artistName, artistQueue } from './music-pages.ts';
import { catalogSource, trackRoute, type ArtistDetail } from './music-records.ts';
import { releaseYear } from './track-format.ts';
import { useMusicRecord, useMusicRecordStore } from './music-record-store.ts';
import styles from './music-page.module.css';

const TOP_SONGS = 12;

/** "/artists/apple/:sourceId": an artist of an outside catalogue. */
export function ArtistScreen() {
  const { sourceId = '' } = useParams();
  const { record, loading, error } = useMusicRecord('artist', sourceId);
  const toggleArtistFollow = useMusicRecordStore((s) => s.toggleArtistFollow);
  const loadDiscography = useMusicRecordStore((s) => s.loadDiscography);
  const loadingDiscography = useMusicRecordStore((s) => s.discographyLoading[sourceId] === true);
  const { playQueue } = usePlayerControls();

  return (
    <MusicPage
      meta={record ? artistMeta(sourceId, record) : null}
      fallbackTitle="Artist · Velto Music"
      loading={loading}
      loadingText="Loading artist…"
      error={error}
      hasRecord={record !== null}
    >
      {record ? (
        <ArtistView
          detail={record}
          loadingDiscography={loadingDiscography}
          onFollow={() => toggleArtistFollow(sourceId)}
          onDiscography={() => void loadDiscography(sourceId)}
          onPlay={(items) => playQueue(items, { source: artistName(record) })}
        />
      ) : null}
    </MusicPage>
  );
}

function ArtistView({
  detail,
  loadingDiscography,
  onFollow,
  onDiscography,
  onPlay,
}: {
  detail: ArtistDetail;
  loadingDiscography: boolean;
  onFollow: () => void;
  onDiscography: () => void;
  onPlay: (items: PlayableItem[]) => void;
}) {
  const queue = artistQueue(detail);
  const albums = detail.albums.filter((album) => album.source_id);
  return (
    <>
      <Hero artworkUrl={sizedArtworkUrl(detail.artist.image_url, 600)} round title={artistName(detail)} meta="Apple Music Artist">
        <PlayButton disabled={queue.length === 0} onPlay={() => onPlay(queue)} />
        {detail.viewer.isOwner ? (
          <button type="button" className={`btn ${styles.mark}`} disabled>
            <Icon name="user" size={18} />
            You manage this artist
          </button>
        ) : (
          <button type="button" className={`btn ${styles.mark}`} aria-pressed={detail.viewer.isFan} data-on={detail.viewer.isFan || undefined} onClick={onFollow}>
            <Icon name="user-plus" size={18} />
            {detail.viewer.isFan ? 'Following' : 'Follow'}
          </button>
        )}
        {detail.artist.has_full_discography === false ? (
          <button type="button" className={`btn ${styles.mark}`} disabled={loadingDiscography} onClick={onDiscography}>
            {loadingDiscography ? 'Loading…' : 'Load discography'}
          </button>
        ) : null}
      </Hero>
      {detail.songs.length > 0 ? (
        <section>
          <SectionTitle>Top songs</SectionTitle>
          <SongRows
            label="Top songs"
            rows={detail.songs.slice(0, TOP_SONGS).map((song) => ({
              playId: song.id,
              to: trackRoute(song.id, catalogSource(song), song.source_id),
              imageUrl: sizedArtworkUrl(song.artwork_url, 120),
              title: song.name || 'Track',
            }))}
          />
        </section>
      ) : null}
      {detail.albums.length > 0 ? (
        <section>
          <SectionTitle>Albums</SectionTitle>
          <ul className={styles.tiles} aria-label="Albums">
            {albums.map((album) => {
              const art = sizedArtworkUrl(album.artwork_url, 300);
              const year = album.release_date ? releaseYear(album.release_date) : null;
              return (
                <li key={album.source_id}>
                  <Link className={styles.tile} to={`/albums/apple/${encodeURIComponent(album.source_id ?? '')}`}>
                    <span className={styles.tileArt}>{art ? <img src={art} alt="" loading="lazy" /> : '♪'}</span>
                    <span className={styles.tileTitle}>{album.name || 'Album'}</span>
                    {year ? <span className={styles.tileMeta}>{year}</span> : null}
                  </Link>
                </li>
              );
            })}
          </ul>
        </section>
      ) : null}
    </>
  );
}
