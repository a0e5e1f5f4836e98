import { Link, useParams } from 'react-router';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { usePlayerControls } from '../player/index.ts';
import { Hero, MusicPage, PlayButton, SectionTitle, SongRows } from './music-page-parts.tsx';
import { ownerName, releaseMeta, releaseMetaLine, releaseName, releaseQueue } from './music-pages.ts';
import { trackRoute } from './music-records.ts';
import { useMusicRecord } from './music-record-store.ts';

/** "/albums/velto/:releaseId": an album or EP published on the service. */
export function ReleaseScreen() {
  const { releaseId = '' } = useParams();
  const { record, loading, error } = useMusicRecord('release', releaseId);
  const { playQueue } = usePlayerControls();
  const queue = record ? releaseQueue(record) : [];
  const owner = record ? ownerName(record) : null;
  const username = record?.owner?.username;
  const artwork = record?.album.artwork_url ?? null;

  return (
    <MusicPage
      meta={record ? releaseMeta(releaseId, record) : null}
      fallbackTitle="Release · Velto Music"
      loading={loading}
      loadingText="Loading release…"
      error={error}
      hasRecord={record !== null}
    >
      {record ? (
        <>
          <Hero
            artworkUrl={sizedArtworkUrl(artwork, 600)}
            title={releaseName(record)}
            subtitle={owner && username ? <Link to={`/u/${encodeURIComponent(username)}`}>{owner}</Link> : owner}
            meta={releaseMetaLine(record)}
          >
            <PlayButton disabled={queue.length === 0} onPlay={() => playQueue(queue, { source: releaseName(record) })} />
          </Hero>
          <section>
            <SectionTitle>Tracks</SectionTitle>
            <SongRows
              label="Tracks"
              rows={record.tracks.map((track) => ({
                playId: track.id,
                to: trackRoute(track.id),
                imageUrl: sizedArtworkUrl(track.artwork_url || artwork, 120),
                title: track.name || 'Track',
                subtitle: owner,
              }))}
            />
          </section>
        </>
      ) : null}
    </MusicPage>
  );
}
