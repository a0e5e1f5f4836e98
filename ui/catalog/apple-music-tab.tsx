import { useEffect } from 'react';
import { Link } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { paths, songPath } from '../core/meta/paths.ts';
import { useAppleMusicStore, type LibraryEntry, type LibraryFilter } from './apple-music-store.ts';
import styles from './apple-music.module.css';

const RAIL_MAX = 12;

/** Where a library entry opens: songs their track page, albums and artists their Apple Music pages. */
export function entryPath(kind: LibraryFilter, entry: LibraryEntry): string {
  if (kind === 'songs') return songPath(entry.id, entry.source || 'apple_music', entry.source_id);
  const id = entry.source_id || entry.id;
  return kind === 'albums' ? paths.appleAlbum(id) : paths.appleArtist(id);
}

/** The picture of an entry at `size` px: artists their image, the others their artwork. */
export function EntryPicture({ kind, entry, size, className }: { kind: LibraryFilter; entry: LibraryEntry; size: number; className?: string }) {
  const src = sizedArtworkUrl(kind === 'artists' ? entry.image_url : entry.artwork_url, size);
  return (
    <span className={className} data-round={kind === 'artists' || undefined} aria-hidden="true">
      {src ? <img src={src} alt="" /> : <Icon name={kind === 'artists' ? 'user' : 'music'} size={28} />}
    </span>
  );
}

interface RailProps {
  title: string;
  kind: LibraryFilter;
  items: LibraryEntry[];
  emptyText?: string;
  seeAll?: string;
}

function Rail({ title, kind, items, emptyText, seeAll }: RailProps) {
  return (
    <section className={styles.rail} aria-label={title}>
      <header className={styles.railHeader}>
        <h2 className={styles.railTitle}>{title}</h2>
        {items.length > 0 && seeAll ? (
          <Link to={seeAll} className={styles.seeAll}>
            See all
          </Link>
        ) : null}
      </header>
      {items.length === 0 && emptyText ? (
        <p className={styles.note}>{emptyText}</p>
      ) : (
        <ul className={styles.tiles}>
          {items.slice(0, RAIL_MAX).map((entry) => (
            <li key={entry.id}>
              <Link to={entryPath(kind, entry)} className={styles.tile}>
                <EntryPicture kind={kind} entry={entry} size={260} className={styles.tileArt} />
                <span className={styles.tileName}>{entry.name || (kind === 'artists' ? 'Artist' : kind === 'albums' ? 'Album' : 'Song')}</span>
                {kind === 'artists' ? <span className={styles.tileSub}>Artist</span> : entry.artist_name ? <span className={styles.tileSub}>{entry.artist_name}</span> : null}
              </Link>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** The Apple Music tab of the library page: the user's saved and liked songs and what is trending. */
export function AppleMusicTab() {
  const s = useAppleMusicStore();
  useEffect(() => {
    const store = useAppleMusicStore.getState();
    void store.loadMyMusic();
    void store.loadTrendingPreview();
  }, []);

  const error = s.musicError ?? s.trendingError;
  const noSongs = s.savedSongs.length === 0 && s.likedSongs.length === 0;
  const noTrending = s.trendingSongs.length === 0 && s.trendingAlbums.length === 0;

  return (
    <div className={styles.tab}>
      <Link to={paths.appleSearch} className={styles.searchEntry}>
        <Icon name="search" size={18} />
        Search Apple Music
      </Link>
      {error ? <p className={styles.note}>{error}</p> : null}
      {s.isLoadingMusic && noSongs ? (
        <p className={styles.note}>Loading your music…</p>
      ) : (
        <>
          <Rail title="Saved Tracks" kind="songs" items={s.savedSongs} emptyText="No saved Apple Music tracks yet." />
          <Rail title="Liked Tracks" kind="songs" items={s.likedSongs} emptyText="No liked Apple Music tracks yet." />
        </>
      )}
      {s.isLoadingTrending && noTrending ? (
        <p className={styles.note}>Loading trending…</p>
      ) : (
        <>
          {s.trendingSongs.length > 0 ? <Rail title="Trending Songs" kind="songs" items={s.trendingSongs} seeAll={`${paths.appleBrowse}?filter=songs`} /> : null}
          {s.trendingAlbums.length > 0 ? <Rail title="Trending Albums" kind="albums" items={s.trendingAlbums} seeAll={`${paths.appleBrowse}?filter=albums`} /> : null}
          {s.trendingArtists.length > 0 ? <Rail title="Trending Artists" kind="artists" items={s.trendingArtists} seeAll={`${paths.appleBrowse}?filter=artists`} /> : null}
        </>
      )}
    </div>
  );
}
