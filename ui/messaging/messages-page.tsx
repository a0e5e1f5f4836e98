import { memo, useEffect, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate, useParams } from 'react-router';
import { Icon, PANE_QUERY, useMediaQuery } from '../core/kit/index.ts';
import { PageMeta } from '../core/meta/index.ts';
import { paths } from '../core/meta/paths.ts';
import type { Chat } from './conversation-model.ts';
import { ConversationView, useTypingLabel, type ConversationActions } from './conversation-view.tsx';
import { GroupOptionsSheet } from './group-options-sheet.tsx';
import { useMessageStore } from './message-store.ts';
import { NewChatScreen } from './new-chat-screen.tsx';
import { ShareSheet } from './share-sheet.tsx';
import { ChatAvatar } from './message-row.tsx';
import styles from './messages.module.css';

const TIME_REFRESH_MS = 30_000;

export type MessagesRoute = { kind: 'inbox' } | { kind: 'new' } | { kind: 'requests' } | { kind: 'conversation'; id: string };

export function messagesRouteOf(pathname: string, conversationId: string | undefined): MessagesRoute {
  if (pathname === paths.newMessage) return { kind: 'new' };
  if (pathname === paths.messageRequests) return { kind: 'requests' };
  if (conversationId !== undefined && pathname !== paths.inbox && pathname !== `${paths.inbox}/`) return { kind: 'conversation', id: conversationId };
  return { kind: 'inbox' };
}

const InboxRow = memo(function InboxRow({ chat, selected }: { chat: Chat; selected: boolean }) {
  const navigate = useNavigate();
  const typing = useTypingLabel(chat);
  const unread = chat.unreadCount > 0;
  const preview = typing ?? (chat.time ? `${chat.lastMessage} · ${chat.time}` : chat.lastMessage);
  return (
    <li>
      <button
        type="button"
        className={`${styles.inboxRow} ${selected ? styles.inboxRowSelected : ''}`}
        aria-current={selected ? 'page' : undefined}
        onClick={() => navigate(paths.conversation(chat.id))}
      >
        <ChatAvatar name={chat.name} url={chat.avatarUrl} size={56} />
        <span className={styles.inboxText}>
          <span className={styles.inboxName} dir="auto">
            {chat.name}
          </span>
          <span className={`${styles.inboxPreview} ${unread && !typing ? styles.inboxPreviewUnread : ''}`} dir="auto">
            {preview}
          </span>
        </span>
        {unread ? <span className={styles.unreadDot} role="img" aria-label="Unread" /> : null}
      </button>
    </li>
  );
});

function InboxPane({ route }: { route: MessagesRoute }) {
  const chats = useMessageStore((state) => state.chats);
  const isLoading = useMessageStore((state) => state.isLoadingInbox);
  const error = useMessageStore((state) => state.inboxError);
  const openId = route.kind === 'conversation' ? route.id : null;
  let body: ReactNode;
  if (chats.length === 0) {
    body = (
      <p className={`${styles.status} ${!isLoading && error ? styles.error : ''}`}>
        {isLoading ? 'Loading conversations…' : (error ?? 'No conversations yet. When you message a friend, it’ll show up here.')}
      </p>
    );
  } else {
    body = (
      <ul className={styles.inboxList} aria-label="Conversations">
        {chats.map((chat) => (
          <InboxRow key={chat.id} chat={chat} selected={chat.id === openId} />
        ))}
      </ul>
    );
  }
  return (
    <section className={styles.listPane} aria-labelledby="messages-title">
      <header className={styles.listHeader}>
        <h1 id="messages-title" className={styles.listTitle}>
          Messages
        </h1>
        <div className={styles.pills}>
          <Link to={paths.messageRequests} className={`${styles.pill} ${route.kind === 'requests' ? styles.pillActive : ''}`} aria-current={route.kind === 'requests' ? 'page' : undefined}>
            <Icon name="user-plus" size={14} />
            Requests
          </Link>
          <Link to={paths.newMessage} className={styles.pill}>
            New
          </Link>
        </div>
      </header>
      <div className={styles.listBody}>{body}</div>
    </section>
  );
}

function EmptyState() {
  return (
    <div className={styles.empty}>
      <h2 className={styles.emptyTitle}>Your messages</h2>
      <p className={styles.emptyText}>Send a message to start a chat.</p>
      <Link to={paths.newMessage} className={styles.accentButton}>
        Send message
      </Link>
    </div>
  );
}

function Heading({ children }: { children: string }) {
  return (
    <div className={styles.empty}>
      <h2 className={styles.emptyTitle}>{children}</h2>
    </div>
  );
}

export interface MessagesPageProps {
  /** The follow requests panel shown at /inbox/requests (handed in by the app). */
  requestsPanel?: ReactNode;
}

function usePageTitle(route: MessagesRoute): string {
  const name = useMessageStore((state) => (route.kind === 'conversation' ? state.chats.find((chat) => chat.id === route.id)?.name : undefined));
  const lead = route.kind === 'new' ? 'New Message' : route.kind === 'requests' ? 'Follow requests' : name;
  return lead ? `${lead} · Messages · Velto Music` : 'Messages · Velto Music';
}

/** The messages page: the inbox on the left, the open conversation (or another pane) on the right. */
export function MessagesPage({ requestsPanel }: MessagesPageProps) {
  const navigate = useNavigate();
  const [sheet, setSheet] = useState<{ kind: 'share' | 'group'; chat: Chat } | null>(null);
  const [actions] = useState<ConversationActions>(() => ({
    onAttach: (chat) => setSheet({ kind: 'share', chat }),
    onGroupOptions: (chat) => setSheet({ kind: 'group', chat }),
  }));
  const { conversationId } = useParams();
  const { pathname } = useLocation();
  const route = messagesRouteOf(pathname, conversationId);
  const narrow = useMediaQuery(PANE_QUERY);
  const title = usePageTitle(route);
  const split = route.kind !== 'inbox';

  // Once per visit to Messages: the inbox is loaded again, and the relative times kept fresh.
  useEffect(() => {
    void useMessageStore.getState().refreshInbox();
    const timer = setInterval(() => useMessageStore.getState().refreshTimes(), TIME_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);

  let thread: ReactNode;
  switch (route.kind) {
    case 'conversation':
      thread = <ConversationView key={route.id} conversationId={route.id} narrow={narrow} actions={actions} />;
      break;
    case 'new':
      thread = <NewChatScreen />;
      break;
    case 'requests':
      thread = requestsPanel ?? <Heading>Follow requests</Heading>;
      break;
    default:
      thread = <EmptyState />;
  }

  return (
    <div className={`page ${split ? 'pageSplit' : 'pageListOnly'} ${styles.page} ${split ? styles.pageSplit : styles.pageListOnly}`}>
      <PageMeta title={title} />
      <InboxPane route={route} />
      <div className={styles.threadPane}>{thread}</div>
      {sheet?.kind === 'share' ? <ShareSheet chat={sheet.chat} onClose={() => setSheet(null)} /> : null}
      {sheet?.kind === 'group' ? (
        <GroupOptionsSheet
          chat={sheet.chat}
          onClose={() => setSheet(null)}
          onLeft={() => {
            setSheet(null);
            navigate(paths.inbox);
          }}
        />
      ) : null}
    </div>
  );
}
