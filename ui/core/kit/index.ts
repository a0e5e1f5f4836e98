export { Icon, iconNames, type IconName, type IconProps } from './icon.tsx';
export { Avatar, type AvatarProps } from './avatar.tsx';
export { Sheet, SheetRow, SheetPersonRow, type SheetProps, type SheetRowProps, type SheetPersonRowProps } from './sheet.tsx';
export { Tooltip, TOOLTIP_GAP, type TooltipProps } from './tooltip.tsx';
export { ContextMenu, placeMenu, MENU_MARGIN, type ContextMenuEntry, type ContextMenuProps } from './context-menu.tsx';
export { useMediaQuery, matchesMedia, SMALL_QUERY, NARROW_QUERY, MEDIUM_QUERY, PANE_QUERY } from './media.ts';
export { focusableIn, keepTabInside } from './focus.ts';
export { Slider, pointerFraction, type SliderProps } from './slider.tsx';
export { Switch, type SwitchProps } from './switch.tsx';
