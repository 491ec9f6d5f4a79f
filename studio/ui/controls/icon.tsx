// The interface's icons: lucide's 24-unit line drawings with round ends, under the studio's own names.
import { h } from 'preact';
import {
  AlignCenter, AlignLeft, AlignRight, ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Check, ChevronDown,
  CircleHelp, Clock, Cloud, Copy, Download, Eject, Ellipsis, ExternalLink, Eye, Folder, GalleryVerticalEnd,
  Hand, House, Image, Layers, Link, MessageSquare, Monitor, Pause, Pencil, Play, Plus, QrCode,
  RectangleHorizontal, RectangleVertical, Redo2, RefreshCw, RotateCw, Search, Send, Settings, Shapes,
  Trash2, TriangleAlert, Type, Undo2, Unlink, Usb, Video, Volume2, Wifi, X, Zap, ZoomIn, ZoomOut,
} from 'lucide';

type IconNode = [tag: string, attrs: Record<string, string | number | undefined>][];

// lucide has no memory card; this one is drawn in the same hand.
const SdCard: IconNode = [
  ['path', { d: 'M7 2h8l4 4v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z' }],
  ['path', { d: 'M9 6v3' }],
  ['path', { d: 'M12 6v3' }],
  ['path', { d: 'M15 7v2' }],
];

const ICONS = {
  plus: Plus, play: Play, pause: Pause, send: Send, card: SdCard, wifi: Wifi, screen: Monitor,
  shows: GalleryVerticalEnd, gear: Settings, trash: Trash2, unlink: Unlink, copy: Copy, back: ArrowLeft,
  next: ArrowRight, x: X, check: Check, clock: Clock, image: Image, video: Video, text: Type, shape: Shapes,
  qr: QrCode, undo: Undo2, redo: Redo2, dots: Ellipsis, up: ArrowUp, down: ArrowDown, eject: Eject,
  folder: Folder, link: Link, help: CircleHelp, alignL: AlignLeft, alignC: AlignCenter, alignR: AlignRight,
  eye: Eye, bolt: Zap, cloud: Cloud, refresh: RefreshCw, pencil: Pencil, warn: TriangleAlert, layers: Layers,
  rotate: RotateCw, sound: Volume2, ext: ExternalLink, stick: Usb, chev: ChevronDown, msg: MessageSquare,
  home: House, hand: Hand, search: Search, tall: RectangleVertical, wideS: RectangleHorizontal,
  bigger: ZoomIn, smaller: ZoomOut, download: Download,
} as unknown as Record<string, IconNode>;

export type IconName = keyof typeof ICONS | (string & {});

export const ICON_NAMES = Object.keys(ICONS);

export interface IconProps {
  name: IconName;
  size?: number;
  class?: string;
  strokeWidth?: number;
}

/** An icon drawn in the text colour; an unknown name draws "dots". */
export function Icon({ name, size = 18, class: cls, strokeWidth = 2 }: IconProps) {
  const node = ICONS[name] ?? ICONS.dots;
  const filled = name === 'play';
  return (
    <svg
      class={cls ? `icon ${cls}` : 'icon'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      stroke-width={strokeWidth}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
      data-icon={ICONS[name] ? name : 'dots'}
    >
      {node.map(([tag, attrs], i) => h(tag, { key: i, ...attrs }))}
    </svg>
  );
}
