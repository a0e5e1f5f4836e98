import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ChangeEvent, type KeyboardEvent, type UIEvent } from 'react';
import { Link } from 'react-router';
import { desktopNotificationsAvailable } from '../core/bridge/desktop.ts';
import { Icon } from '../core/kit/index.ts';
import { paths } from '../core/meta/paths.ts';
import { EMPTY_THREAD, placeholderChat, type Chat, type MessageView, type ThreadState } from './conversation-model.ts';
import { useMutedChats } from './message-notifications.ts';
import { MAX_MESSAGE_LENGTH, useMessageStore } from './message-store.ts';
import { ChatAvatar, MessageRow, separatorText } from './message-row.tsx';
import styles from './messages.module.css';

const TYPING_IDLE_MS = 2500;
const OLDER_TRIGGER_PX = 80;
const NEAR_END_PX = 120;
const ANCHOR_GAP_PX = 8;

export interface ConversationActions {
  /** Opens the share sheet for this chat; the button is drawn only when given. */
  onAttach?: (chat: Chat) => void;
  /** Opens the group options sheet; the button is drawn only when given. */
  onGroupOptions?: (chat: Chat) => void;
}

/** Mutes or unmutes the chat's desktop notifications (kept on this computer). */
function MuteButton({ conversationId }: { conversationId: string }) {
  const muted = useMutedChats((state) => state.mutedChatIds.includes(conversationId));
  return (
    <button
      type="button"
      className={styles.iconButton}
      aria-label="Mute notifications"
      aria-pressed={muted}
      title={muted ? 'Notifications muted' : 'Mute notifications'}
      onClick={() => useMutedChats.getState().setChatMuted(conversationId, !muted)}
    >
      <Icon name={muted ? 'bell-off' : 'bell'} size={22} />
    </button>
  );
}

/** The Chat for an id: the store's, else the placeholder ("Chat"). Stable while the Chat does not change. */
export function useSelectedChat(conversationId: string): Chat {
  const chat = useMessageStore((state) => state.chats.find((candidate) => candidate.id === conversationId));
  const [placeholder, setPlaceholder] = useState(() => placeholderChat(conversationId));
  if (placeholder.id !== conversationId) setPlaceholder(placeholderChat(conversationId));
  return chat ?? (placeholder.id === conversationId ? placeholder : placeholderChat(conversationId));
}

/** The typing label of a chat; redraws when anybody's typing mark changes. */
export function useTypingLabel(chat: Chat): string | null {
  useMessageStore((state) => state.typingByConversation[chat.id]);
  return useMessageStore.getState().typingLabel(chat);
}

function prefersReducedMotion(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Rows per memoised block: a redraw of a long thread compares blocks, not every row. */
const BLOCK_SIZE = 50;

interface Block {
  key: number;
  messages: MessageView[];
  /** The message before the block's first (its separator and sender label depend on it). */
  before: MessageView | undefined;
}

/**
 * Cuts the thread into blocks counted from a base message, so that older pages coming in front and
 * new messages at the end leave the existing blocks (and their keys) as they were.
 */
export function blocksOf(messages: MessageView[], baseId: string | null): Block[] {
  const found = baseId === null ? -1 : messages.findIndex((message) => message.id === baseId);
  const base = found < 0 ? 0 : found;
  const blocks: Block[] = [];
  const first = -Math.ceil(base / BLOCK_SIZE);
  for (let key = first; base + key * BLOCK_SIZE < messages.length; key += 1) {
    const start = Math.max(0, base + key * BLOCK_SIZE);
    const end = Math.min(messages.length, base + (key + 1) * BLOCK_SIZE);
    if (end > start) blocks.push({ key, messages: messages.slice(start, end), before: messages[start - 1] });
  }
  return blocks;
}

const sameMessages = (a: MessageView[], b: MessageView[]) => a.length === b.length && a.every((message, i) => message === b[i]);

interface MessageBlockProps {
  messages: MessageView[];
  before: MessageView | undefined;
  group: boolean;
  conversationId: string;
}

const MessageBlock = memo(
  function MessageBlock({ messages, before, group, conversationId }: MessageBlockProps) {
    return messages.map((message, index) => {
      const previous = index === 0 ? before : messages[index - 1];
      const startsRun = !previous || previous.senderId !== message.senderId;
      return (
        <MessageRow
          key={message.clientId && message.isMine ? message.clientId : message.id}
          message={message}
          separator={separatorText(previous, message)}
          senderLabel={group && !message.isMine && startsRun ? message.senderName : null}
          conversationId={conversationId}
        />
      );
    });
  },
  (a, b) => a.group === b.group && a.conversationId === b.conversationId && a.before === b.before && sameMessages(a.messages, b.messages),
);

interface ScrollMemory {
  jumped: boolean;
  count: number;
  firstId: string | null;
  olderAsked: boolean;
  anchorId: string | null;
  /** Whether the reader was within reach of the end at the last scroll. */
  nearEnd: boolean;
  lastAnnounced: string | null;
  /** The last own message whose failure has been brought into view. */
  failedShown: string | null;
}

const freshMemory = (): ScrollMemory => ({
  jumped: false,
  count: 0,
  firstId: null,
  olderAsked: false,
  anchorId: null,
  nearEnd: true,
  lastAnnounced: null,
  failedShown: null,
});

function MessageList({ chat, thread }: { chat: Chat; thread: ThreadState }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const memory = useRef<ScrollMemory>(freshMemory());
  const [announcement, setAnnouncement] = useState('');
  const messages = thread.messages;
  const conversationId = chat.id;
  // The message the row blocks are counted from: the first one shown in this conversation.
  const [base, setBase] = useState<{ conversationId: string; id: string | null }>({ conversationId, id: null });
  if (base.conversationId !== conversationId || (base.id === null && messages.length > 0)) setBase({ conversationId, id: messages[0]?.id ?? null });

  useLayoutEffect(() => {
    memory.current = freshMemory();
    setAnnouncement('');
  }, [conversationId]);

  useLayoutEffect(() => {
    const box = scrollRef.current;
    const mem = memory.current;
    if (!box || messages.length === 0) return;
    const firstId = messages[0]!.id;
    const last = messages[messages.length - 1]!;
    const grew = messages.length > mem.count;
    if (!mem.jumped) {
      box.scrollTop = box.scrollHeight;
      mem.jumped = true;
    } else if (grew && mem.firstId !== null && firstId !== mem.firstId) {
      const anchor = box.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(mem.anchorId ?? mem.firstId)}"]`);
      if (anchor) box.scrollTop = Math.max(0, anchor.offsetTop - box.offsetTop - ANCHOR_GAP_PX);
    } else if (grew || (last.failed === true && last.id !== mem.failedShown)) {
      // A new message, or the own last one turning failed (its "Retry" line makes it taller).
      if (mem.nearEnd || last.isMine) endRef.current?.scrollIntoView?.({ behavior: prefersReducedMotion() ? 'auto' : 'smooth', block: 'end' });
      if (last.failed) mem.failedShown = last.id;
      if (!last.isMine && !last.isSending && last.id !== mem.lastAnnounced) {
        setAnnouncement(`${last.senderName}: ${last.text ?? last.attachment?.title ?? 'Message'}`);
      }
    }
    mem.count = messages.length;
    mem.firstId = firstId;
    mem.olderAsked = false;
    mem.anchorId = null;
    mem.lastAnnounced = last.id;
  }, [messages, conversationId]);

  const onScroll = useCallback(
    (event: UIEvent<HTMLDivElement>) => {
      const mem = memory.current;
      const box = event.currentTarget;
      mem.nearEnd = box.scrollHeight - box.scrollTop - box.clientHeight <= NEAR_END_PX;
      const state = useMessageStore.getState().threadStates[conversationId] ?? EMPTY_THREAD;
      if (box.scrollTop > OLDER_TRIGGER_PX || !state.hasMore || state.isLoadingOlder || mem.olderAsked) return;
      mem.anchorId = state.messages[0]?.id ?? null;
      mem.olderAsked = true;
      void useMessageStore.getState().loadOlderMessages(chat);
    },
    [chat, conversationId],
  );

  if (messages.length === 0 && thread.isLoading) return <p className={styles.status}>Loading messages…</p>;
  if (messages.length === 0 && thread.error) return <p className={`${styles.status} ${styles.error}`}>{thread.error}</p>;

  const status = thread.isLoadingOlder ? 'Loading earlier messages…' : thread.hasMore ? '' : messages.length > 0 ? 'Beginning of conversation' : '';
  return (
    <>
      <div ref={scrollRef} className={styles.messages} role="log" aria-live="off" aria-label={`Messages with ${chat.name}`} tabIndex={0} onScroll={onScroll}>
        <p className={styles.listStatus}>{status}</p>
        {messages.length === 0 ? <p className={styles.sayHi}>Say hi — start the chat.</p> : null}
        {blocksOf(messages, base.id).map((block) => (
          <MessageBlock key={block.key} messages={block.messages} before={block.before} group={chat.kind === 'group'} conversationId={chat.id} />
        ))}
        <div ref={endRef} className={styles.endMarker} />
      </div>
      <p className={styles.visuallyHidden} aria-live="polite">
        {announcement}
      </p>
    </>
  );
}

function Composer({ chat, actions }: { chat: Chat; actions: ConversationActions }) {
  const [text, setText] = useState('');
  const idle = useRef<ReturnType<typeof setTimeout> | null>(null);
  const sendError = useMessageStore((state) => state.sendErrors[chat.id] ?? null);
  const id = chat.id;

  const cancelIdle = () => {
    if (idle.current !== null) clearTimeout(idle.current);
    idle.current = null;
  };

  useEffect(() => {
    setText('');
    const store = useMessageStore.getState();
    store.stopLocalTyping(id);
    return () => {
      cancelIdle();
      useMessageStore.getState().stopLocalTyping(id);
    };
  }, [id]);

  const change = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const next = event.target.value.slice(0, MAX_MESSAGE_LENGTH);
    const store = useMessageStore.getState();
    setText(next);
    store.clearSendError(id);
    const typing = next.trim() !== '';
    store.setLocalTyping(id, typing);
    cancelIdle();
    if (typing) idle.current = setTimeout(() => useMessageStore.getState().stopLocalTyping(id), TYPING_IDLE_MS);
  };

  const send = () => {
    if (!text.trim()) return;
    const store = useMessageStore.getState();
    setText('');
    cancelIdle();
    store.stopLocalTyping(id);
    void store.sendText(chat, text);
  };

  const keyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };

  return (
    <div className={styles.composerBox}>
      <div className={styles.composer}>
        {actions.onAttach ? (
          <button type="button" className={styles.iconButton} aria-label="Add attachment" onClick={() => actions.onAttach?.(chat)}>
            <Icon name="paperclip" size={22} />
          </button>
        ) : null}
        <textarea
          className={styles.input}
          placeholder="Message…"
          aria-label="Message"
          rows={1}
          value={text}
          maxLength={MAX_MESSAGE_LENGTH}
          onChange={change}
          onKeyDown={keyDown}
          dir="auto"
        />
        <button type="button" className={styles.sendButton} aria-label="Send" disabled={!text.trim()} onClick={send}>
          <Icon name="send" size={20} />
        </button>
      </div>
      {sendError ? (
        <p className={styles.sendError} role="alert">
          {sendError}
        </p>
      ) : null}
    </div>
  );
}

export function ConversationView({ conversationId, narrow, actions }: { conversationId: string; narrow: boolean; actions: ConversationActions }) {
  const chat = useSelectedChat(conversationId);
  const thread = useMessageStore((state) => state.threadStates[conversationId] ?? EMPTY_THREAD);
  const inInbox = useMessageStore((state) => state.chats.some((candidate) => candidate.id === conversationId));
  // A conversation takes messages once it is known: in the inbox, or loaded without an error.
  const writable = inInbox || (thread !== EMPTY_THREAD && !thread.isLoading && thread.error === null);
  const typing = useTypingLabel(chat);
  const chatRef = useRef(chat);
  chatRef.current = chat;

  // Once per conversation shown: load it (a loaded one only gets its read mark) and tell the store it is on screen.
  useEffect(() => {
    const store = useMessageStore.getState();
    store.setViewing(conversationId);
    void store.loadThread(chatRef.current);
    const seen = () => {
      if (document.visibilityState === 'visible' && document.hasFocus()) useMessageStore.getState().markSeen(conversationId);
    };
    window.addEventListener('focus', seen);
    document.addEventListener('visibilitychange', seen);
    return () => {
      window.removeEventListener('focus', seen);
      document.removeEventListener('visibilitychange', seen);
      if (useMessageStore.getState().viewingConversationId === conversationId) useMessageStore.getState().setViewing(null);
    };
  }, [conversationId]);

  return (
    <section className={styles.conversation} aria-label={chat.name} data-conversation={chat.id}>
      <header className={styles.threadHeader}>
        {narrow ? (
          <Link to={paths.inbox} className={styles.iconButton} aria-label="Back to messages">
            <Icon name="arrow-left" size={22} />
          </Link>
        ) : null}
        <ChatAvatar name={chat.name} url={chat.avatarUrl} size={40} />
        <div className={styles.headerText}>
          <h2 className={styles.headerName} dir="auto">
            {chat.name}
          </h2>
          <p className={styles.headerSub} dir="auto">
            {typing ?? chat.subtitle}
          </p>
        </div>
        {desktopNotificationsAvailable() ? <MuteButton conversationId={chat.id} /> : null}
        {chat.kind === 'group' && actions.onGroupOptions ? (
          <button type="button" className={styles.iconButton} aria-label="Group options" onClick={() => actions.onGroupOptions?.(chat)}>
            <Icon name="dots" size={22} />
          </button>
        ) : null}
      </header>
      <div className={styles.threadBody}>
        <MessageList chat={chat} thread={thread} />
      </div>
      {writable ? <Composer chat={chat} actions={actions} /> : null}
    </section>
  );
}
