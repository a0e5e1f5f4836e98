/** Row shapes of the tables that several modules read. */

export interface UserRow {
  id: string;
  email: string;
  username: string;
  password_hash: string;
  email_verified_at: string | null;
  display_name: string | null;
  avatar_key: string | null;
  avatar_seed: string | null;
  bio: string | null;
  location_name: string | null;
  is_private: number;
  profile_type: string;
  type_updated_at: string | null;
  allow_messages_from: string;
  allow_group_invites: number;
  spotify_account: string | null;
  instagram_handle: string | null;
  tiktok_handle: string | null;
  profile_song_kind: string | null;
  profile_song_id: string | null;
  created_at: string;
  updated_at: string;
}

export interface TrackRow {
  id: string;
  owner_id: string;
  name: string;
  art_seed: string;
  audio_seed: number;
  duration_ms: number;
  bpm: number | null;
  explicit: number;
  genre: string | null;
  release_date: string | null;
  release_id: string | null;
  position: number | null;
  has_moment: number;
  created_at: string;
  updated_at: string;
}

export interface CatalogSongRow {
  id: string;
  source: string;
  source_id: string;
  name: string;
  artist_id: string;
  album_id: string | null;
  track_number: number | null;
  art_seed: string;
  audio_seed: number;
  duration_ms: number;
  release_date: string | null;
  created_at: string;
  updated_at: string;
}

export interface CatalogAlbumRow {
  id: string;
  source: string;
  source_id: string;
  name: string;
  artist_id: string;
  art_seed: string;
  release_date: string | null;
  track_count: number;
  in_first_load: number;
  created_at: string;
  updated_at: string;
}

export interface CatalogArtistRow {
  id: string;
  source: string;
  source_id: string;
  name: string;
  art_seed: string;
  genre: string | null;
  has_full_discography: number;
  managed_by_user_id: string | null;
  created_at: string;
  updated_at: string;
}

export interface PostRow {
  id: string;
  owner_id: string;
  kind: string;
  caption: string | null;
  template: string | null;
  catalog_song_id: string | null;
  velto_track_id: string | null;
  media_json: string;
  created_at: string;
}

export interface CommentRow {
  id: string;
  target_type: 'track' | 'post';
  target_id: string;
  owner_id: string;
  parent_id: string | null;
  reply_to_comment_id: string | null;
  reply_to_user_id: string | null;
  kind: string;
  text: string;
  is_pinned: number;
  is_hidden: number;
  created_at: string;
}

export interface PlaylistRow {
  id: string;
  owner_id: string;
  name: string;
  description: string | null;
  visibility: 'public' | 'unlisted' | 'private';
  image_key: string | null;
  art_seed: string | null;
  created_at: string;
  updated_at: string;
}

export interface ReleaseRow {
  id: string;
  owner_id: string;
  name: string;
  release_type: string;
  release_date: string | null;
  art_seed: string;
  created_at: string;
}

export interface ConversationRow {
  id: string;
  type: 'dm' | 'group';
  title: string | null;
  dm_key: string | null;
  created_by: string | null;
  created_at: string;
  last_message_at: string | null;
}

export interface MessageRow {
  id: string;
  conversation_id: string;
  sender_id: string;
  kind: string;
  text: string | null;
  content_json: string;
  client_id: string | null;
  created_at: string;
}
