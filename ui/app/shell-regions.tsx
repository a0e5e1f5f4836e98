/**
 * What fills the shell's areas around the screen: the player's bars and panel, the rail's clock and
 * account menu, and the library panel under the navigation.
 */
import { AccountMenu } from '../core/shell/account-menu.tsx';
import type { ShellRegions } from '../core/shell/app-shell.tsx';
import { Clock } from '../core/shell/clock.tsx';
import { TrackCommentsPreview } from '../feed/index.ts';
import { MiniPlayerBar, NowPlayingPanel, PlayerBar, useHasCurrentTrack, type PlayableItem } from '../player/index.ts';
import { useProfileStore } from '../profiles/index.ts';

function RailTop() {
  const me = useProfileStore((s) => s.me);
  return (
    <>
      <Clock />
      <AccountMenu size="inline" avatarUrl={me?.avatar_url} displayName={me?.display_name} username={me?.username} />
    </>
  );
}

function CommentsPreview(track: PlayableItem) {
  return <TrackCommentsPreview key={track.id} trackId={track.id} trackName={track.name} artistName={track.artistName} ownerId={track.ownerId} />;
}

/** The shell's areas as the app fills them today. */
export function useShellRegions(): ShellRegions {
  const playing = useHasCurrentTrack();
  return {
    playing,
    nowPlaying: <NowPlayingPanel top={<RailTop />} comments={CommentsPreview} />,
    playerBar: <PlayerBar />,
    miniPlayer: <MiniPlayerBar />,
  };
}
