import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Icon, Sheet, type IconName } from '../core/kit/index.ts';
import { useDebouncedSearch } from '../core/lib/use-debounced-search.ts';
import { safeImageUrl, sizedArtworkUrl } from '../core/meta/index.ts';
import { type Chat, type UserSummary } from './conversation-model.ts';
import { lookupUser } from './message-api.ts';
import { readOutsideResults, searchOutsideCatalogue, type OutsideResult, type OutsideSearchType } from '../catalog/index.ts';
import { useMessageStore, type ShareCard } from './message-store.ts';
import styles from './share-sheet.module.css';

export type SharePicker = 'song' | 'album' | 'artist' | 'profile';
const SEARCH_WAIT_MS = 280;

export interface AppleResult {
  id: string;
  title: string;
  subtitle: string | null;
  artworkUrl: string | null;
}

const PICKERS: Record<SharePicker, { title: string; tile: string; icon: IconName; type?: OutsideSearchType; placeholder: string; hint: string; fallback: string }> = {
  song: { title: 'Share a Song', tile: 'Song', icon: 'music', type: 'songs', placeholder: 'Search songs…', hint: 'Search for a song to share', fallback: 'Song' },
  album: { title: 'Share an Album', tile: 'Album', icon: 'album', type: 'albums', placeholder: 'Search albums…', hint: 'Search for an album to share', fallback: 'Album' },
  artist: { title: 'Share an Artist', tile: 'Artist', icon: 'microphone-2', type: 'artists', placeholder: 'Search artists…', hint: 'Search for an artist to share', fallback: 'Artist' },
  profile: { title: 'Share a Profile', tile: 'Profile', icon: 'user', placeholder: 'Enter a username…', hint: 'Type a username to look them up', fallback: 'Profile' },
};

/** A catalogue search answer as share rows: the name or the picker's fallback, artwork only over http(s). */
export function readAppleResults(answer: unknown, type: OutsideSearchType, fallback: string): AppleResult[] {
  return shareRows(readOutsideResults(answer)[type], fallback);
}

function shareRows(results: OutsideResult[], fallback: string): AppleResult[] {
  return results.map((result) => ({
    id: result.id,
    title: result.name || fallback,
    subtitle: result.artistName || null,
    artworkUrl: safeImageUrl(result.artworkUrl),
  }));
}

/** The profile picker's query: trimmed, lower case, one leading "@" dropped. */
export function profileQuery(text: string): string {
  return text.trim().toLowerCase().replace(/^@/, '');
}

function ResultRow({ art, round, title, subtitle, disabled, onPick }: { art: string | null; round: boolean; title: string; subtitle: string | null; disabled: boolean; onPick: () => void }) {
  return (
    <li>
      <button type="button" className={styles.result} disabled={disabled} onClick={onPick}>
        {art ? (
          <img className={`${styles.art} ${round ? styles.round : ''}`} src={art} alt="" width={46} height={46} referrerPolicy="no-referrer" />
        ) : (
          <span className={`${styles.art} ${round ? styles.round : ''}`} aria-hidden="true">
            <Icon name={round ? 'user' : 'music'} size={20} />
          </span>
        )}
        <span className={styles.resultText}>
          <span className={styles.resultTitle} dir="auto">
            {title}
          </span>
          {subtitle ? (
            <span className={styles.resultSub} dir="auto">
              {subtitle}
            </span>
          ) : null}
        </span>
        <Icon name="circle-arrow-up" size={22} />
      </button>
    </li>
  );
}

/** False once the picker has gone, so a send that finishes later leaves its state alone. */
function useOpen() {
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);
  return open;
}

function moveToFirstResult(event: KeyboardEvent<HTMLInputElement>) {
  if (event.key !== 'ArrowDown') return;
  const first = event.currentTarget.closest('[role="dialog"]')?.querySelector<HTMLButtonElement>('ul button:not(:disabled)');
  if (first) {
    event.preventDefault();
    first.focus();
  }
}

/** A picker: the search field over "Searching…", the result rows, or the picker's hint. */
function PickerFrame({ placeholder, text, onText, searching, hint, children }: { placeholder: string; text: string; onText: (text: string) => void; searching: boolean; hint: string | null; children: ReactNode }) {
  return (
    <div className={styles.picker}>
      <label className={styles.search}>
        <Icon name="search" size={18} />
        <input
          className={styles.searchInput}
          placeholder={placeholder}
          aria-label={placeholder}
          autoFocus
          value={text}
          onChange={(e) => onText(e.target.value)}
          onKeyDown={moveToFirstResult}
        />
      </label>
      {searching ? (
        <p className={styles.hint}>Searching…</p>
      ) : hint === null ? (
        <ul className={styles.results} aria-label="Results">
          {children}
        </ul>
      ) : (
        <p className={styles.hint}>{hint}</p>
      )}
    </div>
  );
}

/** Sends the picked card into the chat; once the store's send has finished the picker is done. */
function usePick<T>(chat: Chat, card: (picked: T) => ShareCard, onDone: () => void) {
  const [sending, setSending] = useState<T | null>(null);
  const open = useOpen();
  const pick = async (picked: T) => {
    if (sending !== null) return;
    setSending(picked);
    await useMessageStore.getState().sendShare(chat, card(picked));
    if (open.current) setSending(null);
    onDone();
  };
  return { sending, pick };
}

function catalogueCard(picker: Exclude<SharePicker, 'profile'>, result: AppleResult): ShareCard {
  const artwork = sizedArtworkUrl(result.artworkUrl, 480);
  if (picker === 'artist') return { kind: 'artist', appleSourceId: result.id, name: result.title, imageUrl: artwork };
  return { kind: picker, appleSourceId: result.id, title: result.title, artistName: result.subtitle ?? '', artworkUrl: artwork };
}

function CatalogPicker({ chat, picker, onDone }: { chat: Chat; picker: Exclude<SharePicker, 'profile'>; onDone: () => void }) {
  const spec = PICKERS[picker];
  const [text, setText] = useState('');
  const search = useDebouncedSearch<null, AppleResult[]>(
    async (query) => shareRows((await searchOutsideCatalogue(query, spec.type!))[spec.type!], spec.fallback),
    SEARCH_WAIT_MS,
    '',
    { searchingFrom: 'request' },
  );
  const results = search.results ?? [];
  const { sending, pick } = usePick(chat, (result: AppleResult) => catalogueCard(picker, result), onDone);
  const onText = (next: string) => {
    setText(next);
    search.update(next, null);
  };

  return (
    <PickerFrame placeholder={spec.placeholder} text={text} onText={onText} searching={search.searching} hint={results.length > 0 ? null : spec.hint}>
      {results.map((result) => (
        <ResultRow
          key={result.id}
          art={result.artworkUrl ? sizedArtworkUrl(result.artworkUrl, 92) : null}
          round={picker === 'artist'}
          title={result.title}
          subtitle={result.subtitle}
          disabled={sending !== null}
          onPick={() => void pick(result)}
        />
      ))}
    </PickerFrame>
  );
}

function ProfilePicker({ chat, onDone }: { chat: Chat; onDone: () => void }) {
  const [text, setText] = useState('');
  const search = useDebouncedSearch<null, UserSummary>(lookupUser, SEARCH_WAIT_MS, '', { normalize: profileQuery, searchingFrom: 'request' });
  const found = search.results;
  const { sending, pick } = usePick(
    chat,
    (user: UserSummary): ShareCard => ({ kind: 'profile', userId: user.id, username: user.username, displayName: user.displayName, avatarUrl: user.avatarUrl }),
    onDone,
  );
  const onText = (next: string) => {
    setText(next);
    search.update(next, null);
  };
  const hint = found ? null : search.error !== null ? `No user found for "${text}"` : PICKERS.profile.hint;

  return (
    <PickerFrame placeholder={PICKERS.profile.placeholder} text={text} onText={onText} searching={search.searching} hint={hint}>
      {found ? (
        <ResultRow art={safeImageUrl(found.avatarUrl)} round title={found.displayName || found.username} subtitle={`@${found.username}`} disabled={sending !== null} onPick={() => void pick(found)} />
      ) : null}
    </PickerFrame>
  );
}

/** Sharing a song, album, artist or profile into a chat. Starts in its menu every time it opens. */
export function ShareSheet({ chat, onClose }: { chat: Chat; onClose: () => void }) {
  const [picker, setPicker] = useState<SharePicker | null>(null);
  const title = picker ? PICKERS[picker].title : 'Send';
  return (
    <Sheet title={title} onClose={onClose} onBack={picker ? () => setPicker(null) : undefined} closeButton>
      {picker === null ? (
        <>
          <p className={styles.lead}>Pick something to share in chat.</p>
          <div className={styles.tiles}>
            {(Object.keys(PICKERS) as SharePicker[]).map((key) => (
              <button key={key} type="button" className={styles.tile} onClick={() => setPicker(key)}>
                <Icon name={PICKERS[key].icon} size={26} />
                {PICKERS[key].tile}
              </button>
            ))}
          </div>
        </>
      ) : picker === 'profile' ? (
        <ProfilePicker chat={chat} onDone={onClose} />
      ) : (
        <CatalogPicker key={picker} chat={chat} picker={picker} onDone={onClose} />
      )}
    </Sheet>
  );
}
