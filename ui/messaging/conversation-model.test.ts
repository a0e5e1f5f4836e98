import { describe, expect, it } from 'vitest';
import { cardTarget } from './card-links.ts';
import {
  attachmentOf,
  initials,
  isUnread,
  makeClientId,
  normaliseConversation,
  normaliseMessage,
  normaliseReadState,
  normaliseUser,
  placeholderChat,
  previewText,
  receiptLabel,
  relativeTime,
  sortInbox,
  toChat,
  toMessageView,
  type Attachment,
  type Conversation,
  type Message,
  type ReadState,
  type UserSummary,
} from './conversation-model.ts';
import { messageRecord } from './message-fixtures.ts';

const NOW = Date.parse('2026-03-31T12:00:00Z');
const ago = (seconds: number) => new Date(NOW - seconds * 1000).toISOString();

const message = (over: Partial<Message> = {}): Message => messageRecord({ createdAt: ago(60), textPlain: 'hi', ...over });

function conversation(over: Partial<Conversation> = {}): Conversation {
  return {
    id: 'c1',
    createdAt: ago(3600),
    lastMessageAt: null,
    otherUser: { id: 'peer', username: 'peer', displayName: 'Peer P', avatarUrl: null },
    conversationType: 'dm',
    title: '',
    members: [],
    lastReadMessageId: null,
    lastReadAt: null,
    lastMessage: null,
    ...over,
  };
}

describe('normalisers', () => {
  it.each([
    ['camelCase', { id: 'u', username: 'a', displayName: 'A', avatarUrl: 'x' }, { id: 'u', username: 'a', displayName: 'A', avatarUrl: 'x' }],
    ['snake_case', { id: 'u', username: 'a', display_name: 'A', avatar_url: 'x' }, { id: 'u', username: 'a', displayName: 'A', avatarUrl: 'x' }],
    ['camelCase wins over snake_case', { id: 'u', username: 'a', displayName: 'C', display_name: 'S' }, { id: 'u', username: 'a', displayName: 'C', avatarUrl: null }],
    ['no username', { id: 'u' }, null],
    ['empty id', { id: '', username: 'a' }, null],
    ['a list', [{ id: 'u', username: 'a' }], null],
  ])('user: %s', (_name, input, expected) => {
    expect(normaliseUser(input)).toEqual(expected);
  });

  it.each([
    ['without createdAt', { id: 'm', conversationId: 'c', senderId: 's', kind: 'text' }],
    ['with an empty kind', { id: 'm', conversationId: 'c', senderId: 's', kind: '', createdAt: 'x' }],
    ['without conversation id', { id: 'm', senderId: 's', kind: 'text', createdAt: 'x' }],
  ])('a message %s is dropped', (_name, input) => {
    expect(normaliseMessage(input)).toBeNull();
  });

  it('reads a snake_case message with its entity; an artists list gives no artist line', () => {
    const m = normaliseMessage({
      id: 'm', conversation_id: 'c', sender_id: 's', kind: 'track_share', created_at: 'x', client_id: 'c_1_1000',
      entity: { id: 't', name: 'Song', source_id: 'a1', artwork_url: 'https://a/{w}x{h}.jpg', artists: [{ name: 'X' }] },
    });
    expect(m).toMatchObject({ conversationId: 'c', senderId: 's', clientId: 'c_1_1000', entity: { sourceId: 'a1', artworkUrl: 'https://a/{w}x{h}.jpg', artistsName: null } });
    expect(normaliseMessage({ id: 'm', conversationId: 'c', senderId: 's', kind: 'album_share', createdAt: 'x', entity: { artists: { name: 'Band' } } })?.entity?.artistsName).toBe('Band');
  });

  it.each([
    ['"group"', 'group', 'group'],
    ['"Group"', 'Group', 'dm'],
    ['absent', undefined, 'dm'],
  ])('conversation type %s gives %s', (_name, type, expected) => {
    expect(normaliseConversation({ id: 'c', created_at: 'x', conversation_type: type })?.conversationType).toBe(expected);
  });

  it('drops invalid members and reads a non-list as none', () => {
    const c = normaliseConversation({ id: 'c', createdAt: 'x', members: [{ id: 'a', username: 'a' }, { id: 'b' }, 'junk', null] });
    expect(c?.members.map((m) => m.id)).toEqual(['a']);
    expect(normaliseConversation({ id: 'c', createdAt: 'x', members: { id: 'a' } })?.members).toEqual([]);
    expect(normaliseConversation({ createdAt: 'x' })).toBeNull();
  });
});

describe('malformed fields: one shape, absent is null', () => {
  const okUser = { id: 'u', username: 'ann' };

  it.each<[string, unknown, Partial<UserSummary> | null]>([
    ['a numeric id as text', { id: 7, username: 'ann' }, { id: '7' }],
    ['a blank username', { id: 'u', username: '  ' }, null],
    ['a username that is an object', { id: 'u', username: { en: 'ann' } }, null],
    ['an empty display name', { ...okUser, displayName: '' }, { displayName: null }],
    ['an empty camelCase name falls through to snake_case', { ...okUser, displayName: '', display_name: 'Ann' }, { displayName: 'Ann' }],
    ['an avatar that is an object', { ...okUser, avatarUrl: { url: 'x' } }, { avatarUrl: null }],
  ])('user: %s', (_name, input, expected) => {
    const user = normaliseUser(input);
    if (expected === null) expect(user).toBeNull();
    else expect(user).toEqual({ id: 'u', username: 'ann', displayName: null, avatarUrl: null, ...expected });
  });

  const okMessage = { id: 'm', conversationId: 'c', senderId: 's', kind: 'text', createdAt: '2026-01-01T00:00:00Z' };
  const bare: Message = { ...okMessage, textPlain: null, content: null, clientId: null, sender: null, entity: null };

  it.each<[string, unknown, Partial<Message> | null]>([
    ['a createdAt that is a number', { ...okMessage, createdAt: 1767225600000 }, null],
    ['a blank kind', { ...okMessage, kind: ' ' }, null],
    ['a sender id that is an object', { ...okMessage, senderId: { id: 's' } }, null],
    ['numeric ids as text', { ...okMessage, id: 1, conversationId: 2, senderId: 3, clientId: 4 }, { id: '1', conversationId: '2', senderId: '3', clientId: '4' }],
    ['an empty textPlain', { ...okMessage, textPlain: '' }, {}],
    ['content that is a list', { ...okMessage, content: [{ text: 'x' }] }, {}],
    ['content with wrong types', { ...okMessage, content: { text: ['x'], width: '12', gif_url: '' } }, { content: { text: null, trackId: null, albumId: null, artistId: null, userId: null, caption: null, gifUrl: null, width: null, height: null, provider: null } }],
    ['a sender without username', { ...okMessage, sender: { id: 's' } }, {}],
    ['an entity that is a text', { ...okMessage, entity: 'track' }, {}],
    ['an entity with an empty name and a numeric id', { ...okMessage, entity: { id: 9, name: '' } }, { entity: { id: '9', name: null, source: null, sourceId: null, artworkUrl: null, imageUrl: null, avatarUrl: null, username: null, displayName: null, artistsName: null } }],
  ])('message: %s', (_name, input, expected) => {
    const message = normaliseMessage(input);
    if (expected === null) expect(message).toBeNull();
    else expect(message).toEqual({ ...bare, ...expected });
  });

  it.each<[string, unknown, ReadState | null]>([
    ['no user id', { lastReadMessageId: 'm' }, null],
    ['a numeric user id', { userId: 5 }, { userId: '5', lastReadMessageId: null, lastReadAt: null }],
    ['a read time that is a number', { user_id: 'u', last_read_message_id: 'm', last_read_at: 0 }, { userId: 'u', lastReadMessageId: 'm', lastReadAt: null }],
    ['an empty read message id', { userId: 'u', lastReadMessageId: '' }, { userId: 'u', lastReadMessageId: null, lastReadAt: null }],
  ])('read state: %s', (_name, input, expected) => {
    expect(normaliseReadState(input)).toEqual(expected);
  });

  const okConversation = { id: 'c', createdAt: '2026-01-01T00:00:00Z' };
  const bareConversation = conversation({ ...okConversation, otherUser: null });

  it.each<[string, unknown, Partial<Conversation> | null]>([
    ['no createdAt', { id: 'c' }, null],
    ['an id that is a list', { ...okConversation, id: ['c'] }, null],
    ['a malformed otherUser with a good other_user', { ...okConversation, otherUser: 'ann', other_user: okUser }, { otherUser: { ...okUser, displayName: null, avatarUrl: null } }],
    ['a last message without kind', { ...okConversation, lastMessage: { ...okMessage, kind: undefined } }, {}],
    ['a title that is an object', { ...okConversation, title: { text: 'Crew' } }, {}],
    ['members that are not a list', { ...okConversation, members: 'ann' }, {}],
    ['a lastMessageAt that is a number', { ...okConversation, lastMessageAt: 12 }, {}],
    ['a blank lastReadAt', { ...okConversation, last_read_at: ' ' }, {}],
  ])('conversation: %s', (_name, input, expected) => {
    const conversation = normaliseConversation(input);
    if (expected === null) expect(conversation).toBeNull();
    else expect(conversation).toEqual({ ...bareConversation, ...expected });
  });
});

describe('chat display model', () => {
  it.each([
    ['a named group', conversation({ conversationType: 'group', title: 'Crew', members: [{ id: 'a', username: 'a', displayName: null, avatarUrl: null }] }), 'Crew', '1 member'],
    ['an unnamed group', conversation({ conversationType: 'group', members: [] }), 'Group', '0 members'],
    ['a direct chat', conversation(), 'Peer P', '@peer'],
    ['a direct chat without display name', conversation({ otherUser: { id: 'peer', username: 'peer', displayName: null, avatarUrl: null } }), 'peer', '@peer'],
    ['a direct chat without peer', conversation({ otherUser: null }), 'Chat', ''],
  ])('%s', (_name, input, name, subtitle) => {
    expect(toChat(input, 'me', NOW)).toMatchObject({ name, subtitle });
  });

  it.each([
    ['no message', null, 'No messages yet'],
    ['text', { kind: 'text', textPlain: '  hey  ' }, 'hey'],
    ['content text', { kind: 'text', textPlain: ' ', content: { text: 'from content' } }, 'from content'],
    ['empty text', { kind: 'text', textPlain: '' }, 'Message'],
    ['track', { kind: 'track_share', textPlain: null }, 'Sent a track'],
    ['gif', { kind: 'gif', textPlain: null }, 'Sent a GIF'],
    ['album', { kind: 'album_share', textPlain: null }, 'Sent an album'],
    ['artist', { kind: 'artist_share', textPlain: null }, 'Sent an artist'],
    ['profile', { kind: 'profile_share', textPlain: null }, 'Sent a profile'],
    ['unknown kind', { kind: 'sticker', textPlain: null }, 'Message'],
  ])('preview: %s', (_name, over, expected) => {
    expect(previewText(over ? message(over as Partial<Message>) : null)).toBe(expected);
  });

  it.each([
    ['44 s', 44, 'just now'],
    ['45 s', 45, '1m'],
    ['119 s', 119, '1m'],
    ['59 min', 59 * 60, '59m'],
    ['60 min', 3600, '1h'],
    ['6 d', 6 * 86400, '6d'],
    ['7 d', 7 * 86400, '1w'],
    ['27 d', 27 * 86400, '3w'],
    ['in the future', -500, 'just now'],
  ])('relative time at %s', (_name, seconds, expected) => {
    expect(relativeTime(ago(seconds), NOW)).toBe(expected);
  });

  it('relative time from 28 days is the short date, and empty when unusable', () => {
    expect(relativeTime(ago(28 * 86400), NOW)).toMatch(/\d\d\D\d\d\D\d\d/);
    expect(relativeTime('not a time', NOW)).toBe('');
    expect(relativeTime(null, NOW)).toBe('');
  });

  const last = (senderId: string, createdAt = ago(60)) => ({ ...message({ senderId, createdAt }) });
  it.each([
    ['own last message', conversation({ lastMessage: last('me') }), false],
    ['a third person in a direct chat', conversation({ lastMessage: last('someone') }), false],
    ['the peer, never read', conversation({ lastMessage: last('peer') }), true],
    ['the peer, read at the same time', conversation({ lastMessage: last('peer'), lastReadAt: ago(60) }), false],
    ['the peer, read earlier', conversation({ lastMessage: last('peer'), lastReadAt: ago(120) }), true],
    ['the peer, unparsable read time', conversation({ lastMessage: last('peer'), lastReadAt: 'garbage' }), true],
    ['a group member', conversation({ conversationType: 'group', otherUser: null, lastMessage: last('someone') }), true],
    ['no message', conversation(), false],
  ])('unread: %s', (_name, input, expected) => {
    expect(isUnread(input, 'me')).toBe(expected);
  });

  it('sorts newest first, stable, with unparsable times last', () => {
    const rows = [
      conversation({ id: 'bad', createdAt: 'nope' }),
      conversation({ id: 'old', createdAt: ago(500) }),
      conversation({ id: 'new', lastMessageAt: ago(10) }),
      conversation({ id: 'tie', createdAt: ago(500) }),
    ];
    expect(sortInbox(rows).map((r) => r.id)).toEqual(['new', 'old', 'tie', 'bad']);
  });

  it('makes client ids of the documented form', () => {
    expect(makeClientId(1234, () => 0)).toBe('c_1234_1000');
    expect(makeClientId(1234, () => 0.99999)).toBe('c_1234_9999');
  });

  it.each([
    ['', '?'],
    ['  ', '?'],
    ['cher', 'C'],
    ['Ada  Love Lace', 'AL'],
  ])('initials of %j are %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('message views and receipts', () => {
  const chat = toChat(conversation(), 'me', NOW);
  const readStates = [{ userId: 'peer', lastReadMessageId: 'm1', lastReadAt: ago(30) }];

  it.each([
    ['the message the peer read', message({ senderId: 'me' }), chat, /^Read at \d/],
    ['another own message', message({ id: 'm0', senderId: 'me' }), chat, null],
    ['the peer’s own message', message(), chat, null],
    ['a group', message({ senderId: 'me' }), toChat(conversation({ conversationType: 'group' }), 'me', NOW), null],
    ['the placeholder chat', message({ senderId: 'me' }), placeholderChat('c1'), null],
  ])('receipt: %s', (_name, input, forChat, expected) => {
    const label = receiptLabel(toMessageView(input, forChat, 'me'), forChat, readStates);
    if (expected === null) expect(label).toBeNull();
    else expect(label).toMatch(expected);
  });

  it('"Seen" when the read time does not parse', () => {
    expect(receiptLabel(toMessageView(message({ senderId: 'me' }), chat, 'me'), chat, [{ userId: 'peer', lastReadMessageId: 'm1', lastReadAt: null }])).toBe('Seen');
  });

  it.each([
    ['own, no sender record', message({ senderId: 'me' }), 'You'],
    ['other, no sender record', message(), 'Peer P'],
    ['sender with display name', message({ sender: { id: 'peer', username: 'pp', displayName: 'Pea', avatarUrl: null } }), 'Pea'],
  ])('sender name: %s', (_name, input, expected) => {
    expect(toMessageView(input, chat, 'me').senderName).toBe(expected);
  });

  it('text only for text messages, caption for the others', () => {
    expect(toMessageView(message({ textPlain: '  ', content: { text: ' t ' } as never }), chat, 'me').text).toBe('t');
    const share = toMessageView(message({ kind: 'track_share', textPlain: 'look', content: { caption: ' cap ' } as never }), chat, 'me');
    expect(share).toMatchObject({ text: null, caption: 'cap' });
  });
});

describe('attachments and where cards lead', () => {
  const card = (kind: string, entity: Record<string, string | null> | null, content: Record<string, unknown> | null = null) =>
    attachmentOf(message({ kind, entity: entity ? ({ id: null, name: null, source: null, sourceId: null, artworkUrl: null, imageUrl: null, avatarUrl: null, username: null, displayName: null, artistsName: null, ...entity } as never) : null, content: content as never }));

  it.each([
    ['song with name', card('track_share', { name: 'Song', artistsName: 'Band' }), { kind: 'song', title: 'Song', subtitle: 'Band' }],
    ['song without entity', card('track_share', null), { kind: 'song', title: 'Track' }],
    ['album without name', card('album_share', {}), { kind: 'album', title: 'Album' }],
    ['artist', card('artist_share', { imageUrl: 'https://i' }), { kind: 'artist', title: 'Artist', imageUrl: 'https://i', subtitle: null }],
    ['profile by username', card('profile_share', { username: 'neo' }), { kind: 'profile', title: 'neo', subtitle: '@neo', username: 'neo' }],
    ['profile with nothing', card('profile_share', {}), { kind: 'profile', title: 'Profile', subtitle: null, username: null }],
    ['gif', card('gif', null, { gifUrl: 'https://g.gif', width: 20, height: 10 }), { kind: 'gif', title: 'GIF', gifUrl: 'https://g.gif', gifWidth: 20, gifHeight: 10 }],
  ])('%s', (_name, attachment, expected) => {
    expect(attachment).toMatchObject(expected);
  });

  it('a text or unknown kind has no attachment', () => {
    expect(card('text', null)).toBeNull();
    expect(card('sticker', null)).toBeNull();
  });

  const base: Attachment = { id: 'm', kind: 'song', title: '', subtitle: null, imageUrl: null, gifUrl: null, gifWidth: null, gifHeight: null, username: null, entityId: null, source: null, sourceId: null };
  it.each([
    ['song with a catalogue id', { kind: 'song', sourceId: '12/../34', source: 'apple_music' }, { kind: 'route', to: '/tracks/apple/12%2F..%2F34' }],
    ['song with only apple source and entity', { kind: 'song', source: 'apple_music', entityId: 'cs_1' }, { kind: 'route', to: '/tracks/apple/cs_1' }],
    ['velto song', { kind: 'song', entityId: 'vt 1', source: 'velto' }, { kind: 'route', to: '/tracks/vt%201' }],
    ['song with nothing', { kind: 'song' }, null],
    ['album with catalogue id', { kind: 'album', sourceId: '99?x' }, { kind: 'outside', href: 'https://music.apple.com/us/album/99%3Fx' }],
    ['album without id', { kind: 'album', entityId: 'x' }, null],
    ['artist with catalogue id', { kind: 'artist', sourceId: '7' }, { kind: 'outside', href: 'https://music.apple.com/us/artist/7' }],
    ['profile with hostile username', { kind: 'profile', username: '../me/delete' }, { kind: 'route', to: '/u/..%2Fme%2Fdelete' }],
    ['profile without username', { kind: 'profile' }, null],
    ['gif', { kind: 'gif', gifUrl: 'https://g' }, null],
  ])('%s', (_name, over, expected) => {
    expect(cardTarget({ ...base, ...(over as Partial<Attachment>) })).toEqual(expected);
  });
});
