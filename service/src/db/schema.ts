/**
 * The whole database schema, as an ordered list of migrations. A database remembers how many of them it
 * has run (PRAGMA user_version); start-up runs the rest, each in its own transaction.
 *
 * Conventions: ids are text; times are ISO-8601 UTC texts with milliseconds (they sort as text);
 * booleans are 0/1 integers; pictures are stored as an uploaded object key or a generated-art seed and
 * turned into addresses when a record is answered, so the database does not depend on the ports.
 */
export const MIGRATIONS: string[] = [
  `
  CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

  CREATE TABLE users (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    email_verified_at TEXT,
    display_name TEXT,
    avatar_key TEXT,
    avatar_seed TEXT,
    bio TEXT,
    location_name TEXT,
    is_private INTEGER NOT NULL DEFAULT 0,
    profile_type TEXT NOT NULL DEFAULT 'user',
    type_updated_at TEXT,
    allow_messages_from TEXT NOT NULL DEFAULT 'all',
    allow_group_invites INTEGER NOT NULL DEFAULT 1,
    spotify_account TEXT,
    instagram_handle TEXT,
    tiktok_handle TEXT,
    profile_song_kind TEXT,
    profile_song_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
  );

  CREATE TABLE badges (id TEXT PRIMARY KEY, text TEXT NOT NULL, color_hex TEXT);
  CREATE TABLE user_badges (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    badge_id TEXT NOT NULL REFERENCES badges(id) ON DELETE CASCADE,
    idx INTEGER NOT NULL,
    PRIMARY KEY (user_id, badge_id)
  );

  CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    expires_at TEXT NOT NULL
  );
  CREATE INDEX sessions_user ON sessions(user_id);

  CREATE TABLE email_codes (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    code_hash TEXT NOT NULL,
    sent_at TEXT NOT NULL,
    expires_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
  );

  CREATE TABLE password_resets (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    expires_at TEXT NOT NULL,
    used_at TEXT
  );

  CREATE TABLE mails (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    to_email TEXT NOT NULL,
    subject TEXT NOT NULL,
    text TEXT NOT NULL,
    code TEXT,
    link TEXT,
    created_at TEXT NOT NULL
  );
  CREATE INDEX mails_to ON mails(to_email, id);

  CREATE TABLE uploads (
    object_key TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    purpose TEXT NOT NULL,
    target_id TEXT,
    content_type TEXT NOT NULL,
    max_bytes INTEGER NOT NULL,
    expires_at TEXT NOT NULL,
    uploaded_at TEXT,
    stored_type TEXT,
    size INTEGER,
    created_at TEXT NOT NULL
  );

  CREATE TABLE follows (
    follower_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    followee_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    status TEXT NOT NULL CHECK (status IN ('accepted', 'pending')),
    created_at TEXT NOT NULL,
    PRIMARY KEY (follower_id, followee_id)
  );
  CREATE INDEX follows_followee ON follows(followee_id, status);

  CREATE TABLE blocks (
    blocker_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    blocked_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (blocker_id, blocked_id)
  );
  CREATE INDEX blocks_blocked ON blocks(blocked_id);

  CREATE TABLE releases (
    id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    release_type TEXT NOT NULL,
    release_date TEXT,
    art_seed TEXT NOT NULL,
    created_at TEXT NOT NULL
  );
  CREATE INDEX releases_owner ON releases(owner_id);

  CREATE TABLE velto_tracks (
    id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    art_seed TEXT NOT NULL,
    audio_seed INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL,
    bpm REAL,
    explicit INTEGER NOT NULL DEFAULT 0,
    genre TEXT,
    release_date TEXT,
    release_id TEXT REFERENCES releases(id) ON DELETE SET NULL,
    position INTEGER,
    has_moment INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
  );
  CREATE INDEX velto_tracks_owner ON velto_tracks(owner_id, created_at);
  CREATE INDEX velto_tracks_created ON velto_tracks(created_at, id);

  CREATE TABLE track_artists (
    track_id TEXT NOT NULL REFERENCES velto_tracks(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    is_primary INTEGER NOT NULL DEFAULT 0,
    role TEXT NOT NULL DEFAULT 'artist',
    position INTEGER NOT NULL,
    PRIMARY KEY (track_id, user_id)
  );

  CREATE TABLE track_likes (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    track_id TEXT NOT NULL REFERENCES velto_tracks(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, track_id)
  );
  CREATE INDEX track_likes_track ON track_likes(track_id);
  CREATE TABLE track_saves (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    track_id TEXT NOT NULL REFERENCES velto_tracks(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, track_id)
  );
  CREATE INDEX track_saves_track ON track_saves(track_id);
  CREATE TABLE track_plays (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    track_id TEXT NOT NULL REFERENCES velto_tracks(id) ON DELETE CASCADE,
    user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    listen_ms INTEGER NOT NULL,
    source TEXT,
    completed INTEGER NOT NULL DEFAULT 0,
    app_version TEXT,
    created_at TEXT NOT NULL
  );
  CREATE INDEX track_plays_track ON track_plays(track_id, created_at);

  CREATE TABLE lyrics (
    track_id TEXT PRIMARY KEY REFERENCES velto_tracks(id) ON DELETE CASCADE,
    is_synced INTEGER NOT NULL,
    lines_json TEXT NOT NULL,
    original_language TEXT NOT NULL DEFAULT 'en',
    has_translation INTEGER NOT NULL DEFAULT 0,
    plain_text TEXT NOT NULL
  );

  CREATE TABLE catalog_artists (
    id TEXT PRIMARY KEY,
    source TEXT NOT NULL,
    source_id TEXT NOT NULL,
    name TEXT NOT NULL,
    art_seed TEXT NOT NULL,
    genre TEXT,
    has_full_discography INTEGER NOT NULL DEFAULT 0,
    managed_by_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (source, source_id)
  );
  CREATE TABLE catalog_albums (
    id TEXT PRIMARY KEY,
    source TEXT NOT NULL,
    source_id TEXT NOT NULL,
    name TEXT NOT NULL,
    artist_id TEXT NOT NULL REFERENCES catalog_artists(id) ON DELETE CASCADE,
    art_seed TEXT NOT NULL,
    release_date TEXT,
    track_count INTEGER NOT NULL DEFAULT 0,
    in_first_load INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (source, source_id)
  );
  CREATE TABLE catalog_songs (
    id TEXT PRIMARY KEY,
    source TEXT NOT NULL,
    source_id TEXT NOT NULL,
    name TEXT NOT NULL,
    artist_id TEXT NOT NULL REFERENCES catalog_artists(id) ON DELETE CASCADE,
    album_id TEXT REFERENCES catalog_albums(id) ON DELETE SET NULL,
    track_number INTEGER,
    art_seed TEXT NOT NULL,
    audio_seed INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL,
    release_date TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (source, source_id)
  );
  CREATE INDEX catalog_songs_album ON catalog_songs(album_id, track_number);
  CREATE INDEX catalog_songs_artist ON catalog_songs(artist_id);

  CREATE TABLE catalog_song_likes (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    song_id TEXT NOT NULL REFERENCES catalog_songs(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, song_id)
  );
  CREATE INDEX catalog_song_likes_song ON catalog_song_likes(song_id, created_at);
  CREATE TABLE catalog_song_saves (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    song_id TEXT NOT NULL REFERENCES catalog_songs(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, song_id)
  );
  CREATE INDEX catalog_song_saves_song ON catalog_song_saves(song_id, created_at);
  CREATE TABLE catalog_album_likes (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    album_id TEXT NOT NULL REFERENCES catalog_albums(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, album_id)
  );
  CREATE TABLE catalog_album_saves (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    album_id TEXT NOT NULL REFERENCES catalog_albums(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, album_id)
  );
  CREATE TABLE catalog_artist_follows (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    artist_id TEXT NOT NULL REFERENCES catalog_artists(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, artist_id)
  );
  CREATE INDEX catalog_artist_follows_artist ON catalog_artist_follows(artist_id, created_at);

  CREATE TABLE posts (
    id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    caption TEXT,
    template TEXT,
    catalog_song_id TEXT REFERENCES catalog_songs(id) ON DELETE SET NULL,
    velto_track_id TEXT REFERENCES velto_tracks(id) ON DELETE SET NULL,
    media_json TEXT NOT NULL DEFAULT '[]',
    created_at TEXT NOT NULL
  );
  CREATE INDEX posts_created ON posts(created_at, id);
  CREATE INDEX posts_owner ON posts(owner_id, created_at, id);

  CREATE TABLE post_likes (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    post_id TEXT NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, post_id)
  );
  CREATE INDEX post_likes_post ON post_likes(post_id, created_at, user_id);
  CREATE TABLE post_reposts (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    post_id TEXT NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, post_id)
  );
  CREATE INDEX post_reposts_post ON post_reposts(post_id, created_at, user_id);
  CREATE INDEX post_reposts_user ON post_reposts(user_id, created_at, post_id);
  CREATE TABLE post_shares (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    post_id TEXT NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL
  );
  CREATE INDEX post_shares_post ON post_shares(post_id);
  CREATE TABLE impressions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    created_at TEXT NOT NULL
  );

  CREATE TABLE comments (
    id TEXT PRIMARY KEY,
    target_type TEXT NOT NULL CHECK (target_type IN ('track', 'post')),
    target_id TEXT NOT NULL,
    owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    parent_id TEXT REFERENCES comments(id) ON DELETE CASCADE,
    reply_to_comment_id TEXT REFERENCES comments(id) ON DELETE SET NULL,
    reply_to_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    kind TEXT NOT NULL DEFAULT 'text',
    text TEXT NOT NULL,
    is_pinned INTEGER NOT NULL DEFAULT 0,
    is_hidden INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
  );
  CREATE INDEX comments_target ON comments(target_type, target_id, parent_id, is_pinned, created_at, id);
  CREATE INDEX comments_parent ON comments(parent_id, created_at, id);
  CREATE TABLE comment_likes (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    comment_id TEXT NOT NULL REFERENCES comments(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, comment_id)
  );
  CREATE INDEX comment_likes_comment ON comment_likes(comment_id);

  CREATE TABLE playlists (
    id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    description TEXT,
    visibility TEXT NOT NULL CHECK (visibility IN ('public', 'unlisted', 'private')),
    image_key TEXT,
    art_seed TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
  );
  CREATE INDEX playlists_owner ON playlists(owner_id, created_at, id);
  CREATE TABLE playlist_items (
    id TEXT PRIMARY KEY,
    playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
    track_id TEXT REFERENCES velto_tracks(id) ON DELETE SET NULL,
    position INTEGER NOT NULL,
    added_at TEXT NOT NULL,
    UNIQUE (playlist_id, position)
  );
  CREATE INDEX playlist_items_track ON playlist_items(track_id);

  CREATE TABLE conversations (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL CHECK (type IN ('dm', 'group')),
    title TEXT,
    dm_key TEXT UNIQUE,
    created_by TEXT REFERENCES users(id) ON DELETE SET NULL,
    created_at TEXT NOT NULL,
    last_message_at TEXT
  );
  CREATE TABLE conversation_members (
    conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    joined_at TEXT NOT NULL,
    last_read_message_id TEXT,
    last_read_at TEXT,
    PRIMARY KEY (conversation_id, user_id)
  );
  CREATE INDEX conversation_members_user ON conversation_members(user_id);
  CREATE TABLE messages (
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
    sender_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    text TEXT,
    content_json TEXT NOT NULL DEFAULT '{}',
    client_id TEXT,
    created_at TEXT NOT NULL
  );
  CREATE INDEX messages_conversation ON messages(conversation_id, created_at, id);

  CREATE TABLE reports (
    id TEXT PRIMARY KEY,
    reporter_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    target_type TEXT NOT NULL,
    target_id TEXT NOT NULL,
    reason TEXT NOT NULL,
    reported_user_id TEXT,
    content_json TEXT NOT NULL,
    status TEXT NOT NULL,
    priority TEXT NOT NULL,
    created_at TEXT NOT NULL
  );
  `,
];
