import { startTransition, useEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { Link, useNavigate } from 'react-router';
import { useStore } from 'zustand';
import { Avatar } from '../core/kit/avatar.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import {
  DISCOVER_FAILED,
  discoverArtistLine,
  fetchSearch,
  fetchSuggestions,
  loadDiscover,
  playlistPath,
  playlistSubtitle,
  profilePath,
  resultGroups,
  suggestionAction,
  suggestionLabel,
  type DiscoverSections,
  type PlaylistTile,
  type ProfileTile,
  type Spotlight,
  type Suggestion,
} from './discover-model.ts';
import { trackRoute, type VeltoTrack } from './music-records.ts';
import { useRecordLoad } from './record-load.ts';
import { createSearchMachine, searchContent, type SearchMachine } from './search-machine.ts';
import styles from './discover-page.module.css';

/** "/discover": the rails, and search with suggestions and grouped results. */
export function DiscoverScreen() {
  const [machine] = useState(() => createSearchMachine({ suggest: fetchSuggestions, search: fetchSearch }));
  const searchMode = useStore(machine.store, (s) => s.searchMode);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);

  useEffect(() => () => machine.dispose(), [machine]);

  const cancel = () => {
    machine.cancel();
    inputRef.current?.blur();
  };

  return (
    <div className={styles.page}>
      <PageMeta title="Discover · Velto Music" />
      <header className={styles.header}>
        <h1 className={styles.heading}>Discover</h1>
        {searchMode ? null : (
          // Focusing the search box switches to search mode, which hides the rails: without this a
          // keyboard going forward could never reach them.
          <button
            type="button"
            className={`btn btn-ghost ${styles.skip}`}
            onClick={() => bodyRef.current?.querySelector<HTMLElement>('a[href], button:not(:disabled)')?.focus()}
          >
            Skip to recommendations
          </button>
        )}
        <SearchRow machine={machine} inputRef={inputRef} listRef={listRef} onCancel={cancel} />
      </header>
      <div ref={bodyRef} className={styles.body}>
        {searchMode ? <SearchView machine={machine} inputRef={inputRef} listRef={listRef} onCancel={cancel} /> : <DiscoverHome />}
      </div>
    </div>
  );
}

interface SearchPartProps {
  machine: SearchMachine;
  inputRef: RefObject<HTMLInputElement | null>;
  listRef: RefObject<HTMLDivElement | null>;
  onCancel: () => void;
}

/** The longest text the service searches for. */
export const SEARCH_MAX_LENGTH = 100;

function rowsOf(list: HTMLElement | null): HTMLElement[] {
  return list ? Array.from(list.querySelectorAll<HTMLElement>('[data-row]')) : [];
}

function SearchRow({ machine, inputRef, listRef, onCancel }: SearchPartProps) {
  const text = useStore(machine.store, (s) => s.text);
  const searchMode = useStore(machine.store, (s) => s.searchMode);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      machine.submit(machine.store.getState().text);
    } else if (event.key === 'ArrowDown') {
      const first = rowsOf(listRef.current)[0];
      if (first) {
        event.preventDefault();
        first.focus();
      }
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onCancel();
    }
  };

  return (
    <div className={styles.searchRow}>
      <div className={styles.searchBox}>
        <Icon name="search" size={18} />
        <input
          ref={inputRef}
          className={styles.input}
          type="search"
          aria-label="Search"
          placeholder="Search artists, songs, playlists…"
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          value={text}
          maxLength={SEARCH_MAX_LENGTH}
          onFocus={machine.focus}
          onChange={(event) => machine.setText(event.target.value.slice(0, SEARCH_MAX_LENGTH))}
          onKeyDown={onKeyDown}
        />
        {text ? (
          <button
            type="button"
            className={styles.clear}
            aria-label="Clear search"
            onClick={() => {
              machine.clear();
              inputRef.current?.focus();
            }}
          >
            <Icon name="x" size={16} />
          </button>
        ) : null}
      </div>
      {searchMode ? (
        <button type="button" className="btn btn-text" onClick={onCancel}>
          Cancel
        </button>
      ) : null}
    </div>
  );
}

function SearchView({ machine, inputRef, listRef, onCancel }: SearchPartProps) {
  const state = useStore(machine.store);
  const navigate = useNavigate();
  const content = searchContent(state);

  const onRowKey = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp' && event.key !== 'Escape') return;
    event.preventDefault();
    if (event.key === 'Escape') {
      onCancel();
      return;
    }
    const rows = rowsOf(listRef.current);
    const index = rows.indexOf(event.currentTarget);
    const next = event.key === 'ArrowDown' ? rows[index + 1] : index <= 0 ? inputRef.current : rows[index - 1];
    next?.focus();
  };

  const openSuggestion = (suggestion: Suggestion) => {
    const action = suggestionAction(suggestion);
    if (!action) return;
    if ('open' in action) navigate(action.open);
    else machine.submit(action.search);
  };

  let body: ReactNode;
  switch (content.kind) {
    case 'searching':
      body = <Status live>Searching…</Status>;
      break;
    case 'searchError':
      body = (
        <div className={styles.failure}>
          <p role="alert">{content.error}</p>
          <button type="button" className="btn btn-ghost" onClick={() => machine.submit(machine.store.getState().text)}>
            Try again
          </button>
        </div>
      );
      break;
    case 'results':
      body = resultGroups(content.answer.results).map((group) => (
        <section key={group.title} className={styles.group}>
          <h2 className={styles.groupTitle}>{group.title}</h2>
          <ul className={styles.rows}>
            {group.rows.map((row) => (
              <li key={row.key}>
                <ListRow title={row.title} subtitle={row.subtitle} imageUrl={row.imageUrl} round={row.round} onOpen={() => navigate(row.path)} onKeyDown={onRowKey} />
              </li>
            ))}
          </ul>
        </section>
      ));
      break;
    case 'noResults':
      body = <Status live>{`No results for “${content.query}”.`}</Status>;
      break;
    case 'prompt':
      body = <Status>Search for artists, songs, playlists, and profiles.</Status>;
      break;
    case 'keepTyping':
      body = <Status>Keep typing to see suggestions.</Status>;
      break;
    case 'findingSuggestions':
      body = <Status live>Finding suggestions…</Status>;
      break;
    case 'suggestionError':
      body = <p className={styles.error}>{content.error}</p>;
      break;
    case 'noSuggestions':
      body = <Status>No suggestions. Hit enter to search.</Status>;
      break;
    case 'suggestions':
      body = (
        <ul className={styles.rows} aria-label="Suggestions">
          {content.suggestions.map((suggestion, index) => {
            const label = suggestionLabel(suggestion.type);
            return (
              <li key={`${suggestion.type}:${suggestion.id ?? index}`}>
                <ListRow
                  label={label}
                  title={suggestion.title}
                  subtitle={suggestion.subtitle || label}
                  imageUrl={suggestion.image_url}
                  round={suggestion.type === 'profile' || suggestion.type === 'artist'}
                  onOpen={() => openSuggestion(suggestion)}
                  onKeyDown={onRowKey}
                />
              </li>
            );
          })}
        </ul>
      );
      break;
  }

  return (
    <div ref={listRef} className={styles.search}>
      {body}
    </div>
  );
}

function Status({ children, live = false }: { children: ReactNode; live?: boolean }) {
  return (
    <p className={styles.status} role={live ? 'status' : undefined}>
      {children}
    </p>
  );
}

function ListRow({
  label,
  title,
  subtitle,
  imageUrl,
  round,
  onOpen,
  onKeyDown,
}: {
  label?: string;
  title: string;
  subtitle: string;
  imageUrl: string | null;
  round: boolean;
  onOpen: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
}) {
  const image = sizedArtworkUrl(imageUrl, 120);
  return (
    <button type="button" className={styles.row} data-row onClick={onOpen} onKeyDown={onKeyDown}>
      <span className={styles.rowImage} data-round={round || undefined}>
        {image ? <img src={image} alt="" loading="lazy" /> : <Icon name={round ? 'user' : 'music'} size={20} />}
      </span>
      <span className={styles.rowText}>
        {label !== undefined ? <span className={styles.rowLabel}>{label}</span> : null}
        <span className={styles.rowTitle}>{title}</span>
        <span className={styles.rowSubtitle}>{subtitle}</span>
      </span>
    </button>
  );
}

function DiscoverHome() {
  const { record, loading, error, reload } = useRecordLoad('discover', 'home', loadDiscover, DISCOVER_FAILED);
  if (loading) return <Status>Loading discover…</Status>;
  if (error) {
    return (
      <div className={styles.failure}>
        <p role="alert">{error}</p>
        <button type="button" className="btn btn-ghost" onClick={() => void reload('discover-retry', loadDiscover)}>
          Try again
        </button>
      </div>
    );
  }
  return record ? <Rails sections={record} /> : null;
}

/**
 * The spotlight and the first rail come with the answer's frame; the rest are drawn in a transition
 * that starts with the next frame, so that the first one is painted before them (they sit below it,
 * and building them all at once kept the first tile off the screen for several frames).
 */
function Rails({ sections }: { sections: DiscoverSections }) {
  const [whole, setWhole] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => startTransition(() => setWhole(true)));
    return () => cancelAnimationFrame(frame);
  }, []);
  // Only rails with items, in this order.
  const rails = [
    railOf('For You', sections.forYou, (track) => <TrackTile key={track.id} track={track} />),
    railOf('Trending on Velto', sections.trendingVeltoTracks, (track) => <TrackTile key={track.id} track={track} />),
    railOf('New Releases', sections.newVeltoReleases, (track) => <TrackTile key={track.id} track={track} />),
    railOf('Featured Playlists', sections.featuredPlaylists, (playlist) => <PlaylistCard key={playlist.id} playlist={playlist} />),
    railOf('Popular Creators', sections.popularProfiles, (profile, index) => (
      <CreatorTile key={profile.id ?? `${profile.username}:${index}`} profile={profile} />
    )),
  ].filter((rail) => rail !== null);
  return (
    <div className={styles.rails}>
      {sections.artistSpotlight ? <SpotlightCard spotlight={sections.artistSpotlight} /> : null}
      {whole ? rails : rails.slice(0, 1)}
    </div>
  );
}

function railOf<T>(title: string, items: T[], tile: (item: T, index: number) => ReactNode): ReactNode | null {
  return items.length > 0 ? (
    <Rail key={title} title={title}>
      {items.map(tile)}
    </Rail>
  ) : null;
}

function Rail({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className={styles.rail} aria-label={title}>
      <h2 className={styles.railTitle}>{title}</h2>
      <ul className={styles.railList}>{children}</ul>
    </section>
  );
}

function TrackTile({ track }: { track: VeltoTrack }) {
  const art = sizedArtworkUrl(track.artwork_url, 300);
  return (
    <li className={styles.trackTile}>
      <Link className={styles.tile} to={trackRoute(track.id)}>
        <span className={styles.tileArt}>{art ? <img src={art} alt="" loading="lazy" /> : <Icon name="music" size={28} />}</span>
        <span className={styles.tileTitle}>{track.name || 'Track'}</span>
        <span className={styles.tileSubtitle}>{discoverArtistLine(track) || 'Unknown artist'}</span>
      </Link>
    </li>
  );
}

function PlaylistCard({ playlist }: { playlist: PlaylistTile }) {
  const art = sizedArtworkUrl(playlist.image_url, 300);
  return (
    <li className={styles.playlistTile}>
      <Link className={styles.tile} to={playlistPath(playlist.id)}>
        <span className={styles.tileArt}>{art ? <img src={art} alt="" loading="lazy" /> : <Icon name="music" size={28} />}</span>
        <span className={styles.tileTitle}>{playlist.name || 'Playlist'}</span>
        <span className={styles.tileSubtitle}>{playlistSubtitle(playlist)}</span>
      </Link>
    </li>
  );
}

function CreatorTile({ profile }: { profile: ProfileTile }) {
  const avatar = sizedArtworkUrl(profile.avatar_url, 180);
  const inner = (
    <>
      <span className={styles.avatar}>
        <Avatar url={avatar} fallback={<span aria-hidden="true">{(profile.username?.[0] ?? '?').toUpperCase()}</span>} />
      </span>
      <span className={styles.tileTitle}>{profile.display_name || profile.username || ''}</span>
      {profile.username ? <span className={styles.tileSubtitle}>@{profile.username}</span> : null}
    </>
  );
  return (
    <li className={styles.creatorTile}>
      {profile.username ? (
        <Link className={`${styles.tile} ${styles.creator}`} to={profilePath(profile.username)}>
          {inner}
        </Link>
      ) : (
        <div className={`${styles.tile} ${styles.creator}`}>{inner}</div>
      )}
    </li>
  );
}

function SpotlightCard({ spotlight }: { spotlight: Spotlight }) {
  const image = sizedArtworkUrl(spotlight.image_url, 720);
  const inner = (
    <>
      <span className={styles.spotlightArt}>{image ? <img src={image} alt="" /> : <Icon name="music" size={36} />}</span>
      <span className={styles.spotlightText}>
        <span className={styles.eyebrow}>Artist Spotlight</span>
        <h2 className={styles.spotlightName}>{spotlight.name}</h2>
        {spotlight.subtitle ? <span className={styles.spotlightSubtitle}>{spotlight.subtitle}</span> : null}
      </span>
    </>
  );
  return spotlight.link ? (
    <a className={styles.spotlight} href={spotlight.link} target="_blank" rel="noopener noreferrer">
      {inner}
    </a>
  ) : (
    <div className={styles.spotlight}>{inner}</div>
  );
}
