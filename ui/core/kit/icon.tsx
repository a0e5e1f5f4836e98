// The icon set of the app: outline glyphs on a 24-unit grid (a few filled), drawn by Tabler icons.
// Deep imports keep the dev server from pre-bundling the whole set.
import type { SVGProps } from 'react';
import type { TablerIcon } from '@tabler/icons-react';
import IconAlbum from '@tabler/icons-react/icons/IconAlbum';
import IconAlertCircle from '@tabler/icons-react/icons/IconAlertCircle';
import IconAlertTriangle from '@tabler/icons-react/icons/IconAlertTriangle';
import IconArrowLeft from '@tabler/icons-react/icons/IconArrowLeft';
import IconArrowsMaximize from '@tabler/icons-react/icons/IconArrowsMaximize';
import IconArrowsShuffle from '@tabler/icons-react/icons/IconArrowsShuffle';
import IconAt from '@tabler/icons-react/icons/IconAt';
import IconBellOff from '@tabler/icons-react/icons/IconBellOff';
import IconBell from '@tabler/icons-react/icons/IconBell';
import IconBookmark from '@tabler/icons-react/icons/IconBookmark';
import IconBrandSafari from '@tabler/icons-react/icons/IconBrandSafari';
import IconCheck from '@tabler/icons-react/icons/IconCheck';
import IconChevronDown from '@tabler/icons-react/icons/IconChevronDown';
import IconChevronLeft from '@tabler/icons-react/icons/IconChevronLeft';
import IconChevronRight from '@tabler/icons-react/icons/IconChevronRight';
import IconChevronUp from '@tabler/icons-react/icons/IconChevronUp';
import IconCircleArrowUp from '@tabler/icons-react/icons/IconCircleArrowUp';
import IconDots from '@tabler/icons-react/icons/IconDots';
import IconExternalLink from '@tabler/icons-react/icons/IconExternalLink';
import IconEyeOff from '@tabler/icons-react/icons/IconEyeOff';
import IconEye from '@tabler/icons-react/icons/IconEye';
import IconFlag from '@tabler/icons-react/icons/IconFlag';
import IconGridDots from '@tabler/icons-react/icons/IconGridDots';
import IconHeart from '@tabler/icons-react/icons/IconHeart';
import IconHome2 from '@tabler/icons-react/icons/IconHome2';
import IconHome from '@tabler/icons-react/icons/IconHome';
import IconInbox from '@tabler/icons-react/icons/IconInbox';
import IconInfoCircle from '@tabler/icons-react/icons/IconInfoCircle';
import IconLanguage from '@tabler/icons-react/icons/IconLanguage';
import IconLibrary from '@tabler/icons-react/icons/IconLibrary';
import IconList from '@tabler/icons-react/icons/IconList';
import IconLockOpen from '@tabler/icons-react/icons/IconLockOpen';
import IconLock from '@tabler/icons-react/icons/IconLock';
import IconLogout from '@tabler/icons-react/icons/IconLogout';
import IconMailOpened from '@tabler/icons-react/icons/IconMailOpened';
import IconMail from '@tabler/icons-react/icons/IconMail';
import IconMessageCircle from '@tabler/icons-react/icons/IconMessageCircle';
import IconMessageReport from '@tabler/icons-react/icons/IconMessageReport';
import IconMicrophone2 from '@tabler/icons-react/icons/IconMicrophone2';
import IconMusic from '@tabler/icons-react/icons/IconMusic';
import IconNumbers from '@tabler/icons-react/icons/IconNumbers';
import IconPaperclip from '@tabler/icons-react/icons/IconPaperclip';
import IconPhoto from '@tabler/icons-react/icons/IconPhoto';
import IconPlaylistAdd from '@tabler/icons-react/icons/IconPlaylistAdd';
import IconPlus from '@tabler/icons-react/icons/IconPlus';
import IconRefresh from '@tabler/icons-react/icons/IconRefresh';
import IconRepeatOnce from '@tabler/icons-react/icons/IconRepeatOnce';
import IconRepeat from '@tabler/icons-react/icons/IconRepeat';
import IconSearch from '@tabler/icons-react/icons/IconSearch';
import IconSelector from '@tabler/icons-react/icons/IconSelector';
import IconSettings from '@tabler/icons-react/icons/IconSettings';
import IconSend from '@tabler/icons-react/icons/IconSend';
import IconShare2 from '@tabler/icons-react/icons/IconShare2';
import IconShare3 from '@tabler/icons-react/icons/IconShare3';
import IconTrash from '@tabler/icons-react/icons/IconTrash';
import IconUserCircle from '@tabler/icons-react/icons/IconUserCircle';
import IconUserOff from '@tabler/icons-react/icons/IconUserOff';
import IconUserPlus from '@tabler/icons-react/icons/IconUserPlus';
import IconUser from '@tabler/icons-react/icons/IconUser';
import IconVolume2 from '@tabler/icons-react/icons/IconVolume2';
import IconVolumeOff from '@tabler/icons-react/icons/IconVolumeOff';
import IconVolume from '@tabler/icons-react/icons/IconVolume';
import IconX from '@tabler/icons-react/icons/IconX';
import IconBookmarkFilled from '@tabler/icons-react/icons/IconBookmarkFilled';
import IconHeartFilled from '@tabler/icons-react/icons/IconHeartFilled';
import IconPinFilled from '@tabler/icons-react/icons/IconPinFilled';
import IconPlayerPauseFilled from '@tabler/icons-react/icons/IconPlayerPauseFilled';
import IconPlayerPlayFilled from '@tabler/icons-react/icons/IconPlayerPlayFilled';
import IconPlayerSkipBackFilled from '@tabler/icons-react/icons/IconPlayerSkipBackFilled';
import IconPlayerSkipForwardFilled from '@tabler/icons-react/icons/IconPlayerSkipForwardFilled';
import IconPlayerTrackNextFilled from '@tabler/icons-react/icons/IconPlayerTrackNextFilled';

const glyphs = {
  'album': IconAlbum,
  'alert-circle': IconAlertCircle,
  'alert-triangle': IconAlertTriangle,
  'arrow-left': IconArrowLeft,
  'arrows-maximize': IconArrowsMaximize,
  'arrows-shuffle': IconArrowsShuffle,
  'at': IconAt,
  'bell-off': IconBellOff,
  'bell': IconBell,
  'bookmark': IconBookmark,
  'brand-safari': IconBrandSafari,
  'check': IconCheck,
  'chevron-down': IconChevronDown,
  'chevron-left': IconChevronLeft,
  'chevron-right': IconChevronRight,
  'chevron-up': IconChevronUp,
  'circle-arrow-up': IconCircleArrowUp,
  'dots': IconDots,
  'external-link': IconExternalLink,
  'eye-off': IconEyeOff,
  'eye': IconEye,
  'flag': IconFlag,
  'grid-dots': IconGridDots,
  'heart': IconHeart,
  'home-2': IconHome2,
  'home': IconHome,
  'inbox': IconInbox,
  'info-circle': IconInfoCircle,
  'language': IconLanguage,
  'library': IconLibrary,
  'list': IconList,
  'lock-open': IconLockOpen,
  'lock': IconLock,
  'logout': IconLogout,
  'mail-opened': IconMailOpened,
  'mail': IconMail,
  'message-circle': IconMessageCircle,
  'message-report': IconMessageReport,
  'microphone-2': IconMicrophone2,
  'music': IconMusic,
  'numbers': IconNumbers,
  'paperclip': IconPaperclip,
  'photo': IconPhoto,
  'playlist-add': IconPlaylistAdd,
  'plus': IconPlus,
  'refresh': IconRefresh,
  'repeat-once': IconRepeatOnce,
  'repeat': IconRepeat,
  'search': IconSearch,
  'selector': IconSelector,
  'settings': IconSettings,
  'send': IconSend,
  'share-2': IconShare2,
  'share-3': IconShare3,
  'trash': IconTrash,
  'user-circle': IconUserCircle,
  'user-off': IconUserOff,
  'user-plus': IconUserPlus,
  'user': IconUser,
  'volume-2': IconVolume2,
  'volume-off': IconVolumeOff,
  'volume': IconVolume,
  'x': IconX,
  'bookmark-filled': IconBookmarkFilled,
  'heart-filled': IconHeartFilled,
  'pin-filled': IconPinFilled,
  'player-pause-filled': IconPlayerPauseFilled,
  'player-play-filled': IconPlayerPlayFilled,
  'player-skip-back-filled': IconPlayerSkipBackFilled,
  'player-skip-forward-filled': IconPlayerSkipForwardFilled,
  'player-track-next-filled': IconPlayerTrackNextFilled,
} satisfies Record<string, TablerIcon>;

export type IconName = keyof typeof glyphs;

export const iconNames = Object.keys(glyphs) as IconName[];

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'ref' | 'stroke'> {
  name: IconName;
  /** Width and height in pixels. */
  size?: number;
  /** Stroke width of outline glyphs. */
  stroke?: number;
  /** Stroke (outline) or fill (filled glyphs) colour; the current text colour by default. */
  color?: string;
  /** Accessible title drawn into the picture. */
  title?: string;
}

/** Draws one glyph. Decorative unless given a title or an aria-label. */
export function Icon({ name, size = 24, stroke = 2, color = 'currentColor', title, ...rest }: IconProps) {
  const Glyph = glyphs[name];
  const labelled = Boolean(title || rest['aria-label'] || rest['aria-labelledby']);
  return (
    <Glyph
      size={size}
      stroke={stroke}
      color={color}
      title={title}
      aria-hidden={labelled ? undefined : true}
      role={labelled ? 'img' : undefined}
      focusable="false"
      {...rest}
    />
  );
}
