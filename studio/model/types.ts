// Records of the project document and of the editing store's view state.
// Keys marked optional may be absent in stored documents; readers apply the defaults in defaults.ts.

/** Milliseconds since the Unix epoch. */
export type Time = number;
/** A colour string the 2-D drawing surface accepts ("#FF4F18", "rgba(10,11,13,0.72)"). */
export type Colour = string;

// ---------------------------------------------------------------- top level

export interface ProjectDocument {
  /** Format version; this studio writes 1. */
  v: number;
  shows: Show[];
  /** Kept as loaded; the studio never reads or adds to it. */
  screens: unknown[];
  /** Keyed by library key (equal to the entry's `id`). */
  library: Record<string, LibraryEntry>;
  workspace: Workspace | null;
  prefs: Prefs;
}

// ---------------------------------------------------------------- shows

export type TradeId = 'food' | 'shop' | 'office' | 'community' | 'other';
export type TransitionMs = 0 | 600 | 1400;
export type VideoFit = 'contain' | 'cover';
export type Rotation = 0 | 90 | 180 | 270;

export interface NightHours {
  /** "HH:MM": when the screen lights up. */
  on: string;
  /** "HH:MM": when the screen goes dark. */
  off: string;
}

export interface Show {
  id: string;
  name: string;
  w: number;
  h: number;
  slides: Slide[];
  /** Reads as "other" when absent or unknown. */
  trade: string;
  /** 1 to 3600; 0 or absent reads as 10. */
  seconds: number;
  /** Absent reads as 600. */
  transition_ms: number;
  /** Anything but "cover" reads as "contain". */
  videoFit: string;
  sound: boolean;
  hours: NightHours | null;
  rotate: number;
  /** Digits only, at most 12; empty keeps the screen's code. */
  pin: string;
  created: Time;
  updated: Time;
  published: PublishedRecord | null;
  /** Absent reads as "ink". */
  theme?: string;
}

export type PublishVia = 'card' | 'folder' | 'cloud';

export interface PublishedRecord {
  at: Time;
  version: string;
  via: PublishVia;
  /** For a card: the drive letter written, such as "E:". */
  drive?: string;
  /** For the cloud: ids of the screens that took the show. */
  screens?: string[];
}

// ---------------------------------------------------------------- rules

export type DayKey = 'mon' | 'tue' | 'wed' | 'thu' | 'fri' | 'sat' | 'sun';

export interface Rule {
  days?: DayKey[];
  /** "HH:MM", included. */
  from?: string;
  /** "HH:MM", excluded; earlier than or equal to `from` runs past midnight. */
  to?: string;
  /** "YYYY-MM-DD", included. */
  start?: string;
  /** "YYYY-MM-DD", included. */
  end?: string;
  /** Set while the editor shows the rule's fields; limits nothing. */
  open?: boolean;
}

// ---------------------------------------------------------------- slides

export type SlideType = 'image' | 'video' | 'design';
export type PictureFit = 'cover' | 'contain' | 'blur';

interface SlideBase {
  id: string;
  type: SlideType;
  rule: Rule | null;
  /** At most 40 characters; only the user sees it. */
  name: string;
}

export interface ImageSlide extends SlideBase {
  type: 'image';
  media: string;
  fit: PictureFit;
  bg: Colour;
  seconds: number | null;
}

export interface VideoSlide extends SlideBase {
  type: 'video';
  media: string;
}

export interface DesignSlide extends SlideBase {
  type: 'design';
  doc: DesignDoc;
  seconds: number | null;
}

export type Slide = ImageSlide | VideoSlide | DesignSlide;

// ---------------------------------------------------------------- design documents

export interface DesignDoc {
  /** Theme whose colours the document uses; absent reads as "ink". */
  theme?: string;
  /** Starter design it was made from; absent for words on a picture. */
  template?: string;
  /** Absent: plain black. */
  bg?: Background;
  /** Drawing order: the first at the back. */
  els: DesignElement[];
}

export interface ColorBackground {
  type: 'color';
  color: Colour;
}

export interface GradientBackground {
  type: 'gradient';
  from: Colour;
  to: Colour;
  /** Degrees; absent reads as 160. */
  angle?: number;
}

export interface ImageBackground {
  type: 'image';
  media: string | null;
  /** 0 to 0.85; absent reads as 0. */
  dim?: number;
  /** 0 to 3; absent reads as 0. */
  blur?: number;
  /** 0 to 1; absent reads as 0. */
  shade?: number;
  /** Shown while the picture is missing; absent reads as "#15171A". */
  color?: Colour;
}

export type Background = ColorBackground | GradientBackground | ImageBackground;

export type ElementType = 'text' | 'rect' | 'image' | 'qr';

interface ElementBase {
  id: string;
  type: ElementType;
  x: number;
  y: number;
  w: number;
  h: number;
  /** 0.1 to 1; absent reads as 1. */
  opacity?: number;
  role?: string;
  /** True while a text element still holds the starter design's example words. */
  ex?: boolean;
}

export type FontKey = 'display' | 'body' | 'mono' | 'serif' | 'impact' | 'system';
export type TextAlign = 'left' | 'center' | 'right';
export type TextVAlign = 'top' | 'middle' | 'bottom';

export interface TextElement extends ElementBase {
  type: 'text';
  text?: string;
  font?: FontKey;
  weight?: number;
  italic?: boolean;
  size?: number;
  color?: Colour;
  align?: TextAlign;
  valign?: TextVAlign;
  lineHeight?: number;
  tracking?: number;
  upper?: boolean;
  /** Only false switches fitting off. */
  autoFit?: boolean;
  shadow?: boolean;
  pad?: number;
  bg?: Colour;
  radius?: number;
}

export interface RectElement extends ElementBase {
  type: 'rect';
  fill?: Colour;
  stroke?: Colour;
  /** Absent reads as 4. */
  strokeW?: number;
  radius?: number;
}

export interface ImageElement extends ElementBase {
  type: 'image';
  /** null is an empty picture box. */
  media?: string | null;
  /** Anything but "contain" reads as "cover". */
  fit?: string;
  radius?: number;
  fallback?: Colour;
}

export interface QrElement extends ElementBase {
  type: 'qr';
  /** Absent reads as a single space. */
  value?: string;
  fg?: Colour;
  bg?: Colour;
  /** Absent reads as 6 % of the side. */
  radius?: number;
}

export type DesignElement = TextElement | RectElement | ImageElement | QrElement;

// ---------------------------------------------------------------- library

export type MediaKind = 'image' | 'video';

export interface LibraryEntry {
  /** The library key. */
  id: string;
  kind: MediaKind;
  /** The added file's name with its extension. */
  name: string;
  /** The host's full path of the stored file. */
  file: string;
  bytes: number;
  w: number;
  h: number;
  added: Time;
  /** Videos: length in seconds. */
  duration?: number;
  /** Videos: full path of a still picture, or null. */
  poster?: string | null;
  converted?: boolean;
  silent?: boolean;
  /** When the library sweep first found no show referring to it. */
  unused?: Time;
}

// ---------------------------------------------------------------- workspace and preferences

export interface Workspace {
  secret: string;
  created: Time;
  adopted: boolean;
}

export interface SentRecord {
  showId: string;
  at: Time;
}

export interface ScreenMessage {
  text: string;
  until: Time;
}

export interface Prefs {
  welcomed: boolean;
  /** Empty: the built-in service address. */
  cloudBase: string;
  lastSize?: string;
  lastTrade?: string;
  lastTheme?: string;
  lastVia?: 'card' | 'cloud';
  /** Per cloud screen: up to 3 records, newest first. */
  sent?: Record<string, SentRecord[]>;
  msgs?: Record<string, ScreenMessage>;
}

// ---------------------------------------------------------------- screen sizes

export type ScreenSizeId = 'p1080' | 'l1080' | 'p800' | 'l800';

export interface ScreenSize {
  id: ScreenSizeId;
  label: string;
  sub: string;
  tall: boolean;
  small: boolean;
  w: number;
  h: number;
}

// ---------------------------------------------------------------- show checks

export type FindingLevel = 'stop' | 'look';
export type FindingKind = 'missing' | 'words' | 'picture' | 'code';

export interface Finding {
  level: FindingLevel;
  kind: FindingKind;
  /** Position of the slide, from 0. */
  slide: number;
  id: string;
  /** For `words`: the first element with example words. */
  el?: string;
  text: string;
}

// ---------------------------------------------------------------- view state

export type ViewName = 'home' | 'editor' | 'screens' | 'settings' | 'help';
export type ToastKind = 'ok' | 'bad' | 'info';

export type ModalType =
  | 'newShow'
  | 'confirm'
  | 'problems'
  | 'preview'
  | 'publish'
  | 'addScreen'
  | 'renameScreen'
  | 'chooseShow'
  | 'useKey'
  | 'renameShow'
  | 'message'
  | 'addSlide';

/** An open dialog: its type and the dialog's own fields. */
export interface Modal {
  type: ModalType;
  [field: string]: unknown;
}

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: string;
  text: string;
  kind: ToastKind;
  action: ToastAction | null;
  at: Time;
  /** The view shown when it was posted. */
  view: ViewName;
}

export interface Busy {
  label: string;
  /** 0 to 1, or null when the length cannot be told. */
  progress: number | null;
}

export interface CardIn {
  letter: string;
  label: string;
  serial: number | null;
}

/** A newer program version ready to install (the update facility's offer). */
export interface UpdateReady {
  version: string;
  notes: string;
  install(onFraction: (fraction: number) => void): Promise<void>;
}

export interface ViewState {
  view: ViewName;
  showId: string | null;
  slideId: string | null;
  elId: string | null;
  hotEl: string | null;
  modal: Modal | null;
  toasts: Toast[];
  busy: Busy | null;
  dropping: boolean;
  update: UpdateReady | null;
  recovered: boolean;
  cardIn: CardIn | null;
}

export type ViewPatch = Partial<ViewState>;
