import { memo } from 'react';
import { Link } from 'react-router';
import { Avatar, Icon } from '../core/kit/index.ts';
import { localeFormat } from '../core/lib/date-format.ts';
import { safeImageUrl, sizedArtworkUrl } from '../core/meta/index.ts';
import { cardTarget } from './card-links.ts';
import { initials, parseTime, type Attachment, type MessageView } from './conversation-model.ts';
import { useMessageStore } from './message-store.ts';
import styles from './messages.module.css';

const SEPARATOR_GAP_MS = 1_800_000;
const separatorFormat = localeFormat({ weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });

/** The separator text before a message that follows its predecessor by more than 30 minutes; else null. */
export function separatorText(previous: MessageView | undefined, message: MessageView): string | null {
  if (!previous) return null;
  const before = parseTime(previous.createdAt);
  const at = parseTime(message.createdAt);
  if (before === null || at === null || at - before <= SEPARATOR_GAP_MS) return null;
  return separatorFormat(at);
}

export type AvatarSize = 40 | 44 | 46 | 56;

/** A chat's or person's round picture, or the initials of the name when there is no usable one. */
export function ChatAvatar({ name, url, size }: { name: string; url: string | null; size: AvatarSize }) {
  return <Avatar className={`${styles.avatar} ${styles[`avatar${size}`] ?? ''}`} url={url} fallback={initials(name)} size={size} />;
}

function CardBody({ card }: { card: Attachment }) {
  const art = safeImageUrl(sizedArtworkUrl(card.imageUrl, 120));
  return (
    <>
      {art ? (
        <img className={styles.cardArt} src={art} alt="" width={52} height={52} loading="lazy" referrerPolicy="no-referrer" />
      ) : (
        <span className={styles.cardArt} aria-hidden="true">
          {card.kind === 'profile' ? '◎' : '♪'}
        </span>
      )}
      <span className={styles.cardText}>
        <span className={styles.cardTitle} dir="auto">
          {card.title}
        </span>
        {card.subtitle ? (
          <span className={styles.cardSubtitle} dir="auto">
            {card.subtitle}
          </span>
        ) : null}
      </span>
    </>
  );
}

export function AttachmentCard({ card }: { card: Attachment }) {
  const target = cardTarget(card);
  if (!target) {
    return (
      <div className={`${styles.card} ${styles.cardStatic}`}>
        <CardBody card={card} />
      </div>
    );
  }
  if (target.kind === 'outside') {
    return (
      <a className={styles.card} href={target.href} target="_blank" rel="noopener noreferrer">
        <CardBody card={card} />
      </a>
    );
  }
  return (
    <Link className={styles.card} to={target.to}>
      <CardBody card={card} />
    </Link>
  );
}

function Content({ message }: { message: MessageView }) {
  const card = message.attachment;
  const caption = message.caption ? (
    <p className={styles.caption} dir="auto">
      {message.caption}
    </p>
  ) : null;
  if (card?.kind === 'gif') {
    // Another user's address: shown only over https, without a referrer, loaded when scrolled to.
    const src = card.gifUrl && /^https:\/\//i.test(card.gifUrl) ? card.gifUrl : null;
    if (src) {
      return (
        <>
          <img
            className={styles.gif}
            src={src}
            alt="GIF"
            width={card.gifWidth ?? undefined}
            height={card.gifHeight ?? undefined}
            loading="lazy"
            referrerPolicy="no-referrer"
          />
          {caption}
        </>
      );
    }
  }
  if (card) {
    return (
      <>
        <AttachmentCard card={card} />
        {caption}
      </>
    );
  }
  return (
    <p className={`${styles.bubble} ${message.isMine ? styles.bubbleMine : styles.bubbleTheirs}`} dir="auto">
      {message.text || ' '}
    </p>
  );
}

/** Lets a failed text go; the focus, which leaves with its row, goes to the composer. */
function discard(button: HTMLElement, conversationId: string, messageId: string) {
  const composer = button.closest('[data-conversation]')?.querySelector<HTMLTextAreaElement>('textarea');
  useMessageStore.getState().discardSend(conversationId, messageId);
  composer?.focus();
}

export interface MessageRowProps {
  message: MessageView;
  separator: string | null;
  senderLabel: string | null;
  /** The conversation the message belongs to (a failed send is retried or discarded there). */
  conversationId: string;
}

export const MessageRow = memo(function MessageRow({ message, separator, senderLabel, conversationId }: MessageRowProps) {
  return (
    <>
      {separator ? (
        <p className={styles.separator} role="separator">
          {separator}
        </p>
      ) : null}
      <div
        className={`${styles.row} ${message.isMine ? styles.rowMine : styles.rowTheirs} ${message.isSending ? styles.sending : ''} ${message.failed ? styles.failed : ''}`}
        data-message-id={message.id}
      >
        <div className={styles.rowInner}>
          {senderLabel ? (
            <span className={styles.sender} dir="auto">
              {senderLabel}
            </span>
          ) : null}
          <Content message={message} />
          {message.readReceiptLabel ? <span className={styles.receipt}>{message.readReceiptLabel}</span> : null}
          {message.failed ? (
            <span className={styles.notSent}>
              <Icon name="alert-circle" size={14} />
              Not sent
              <button
                type="button"
                className={styles.retry}
                onClick={() => void useMessageStore.getState().retrySend(conversationId, message.id)}
              >
                Retry
              </button>
              <button type="button" className={styles.retry} onClick={(event) => discard(event.currentTarget, conversationId, message.id)}>
                Discard
              </button>
            </span>
          ) : null}
        </div>
      </div>
    </>
  );
});
