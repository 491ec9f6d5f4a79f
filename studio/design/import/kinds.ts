// What each incoming file is, judged by its name's extension.
import { adviceTable, systemName } from './failures';

export type FileKind = 'picture' | 'video' | 'pdf' | 'other';

export const PICTURE_EXTS = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp', 'avif', 'jfif'];
export const VIDEO_EXTS = ['mp4', 'm4v', 'mov', 'webm', 'mkv', 'avi', 'wmv'];

/** The extension in lower case: the last dot followed by 2 to 5 letters or digits; '' when there is none. */
export function extensionOf(name: string): string {
  const m = /\.([A-Za-z0-9]{2,5})$/.exec(name);
  return m ? m[1].toLowerCase() : '';
}

export function kindOf(name: string): FileKind {
  const ext = extensionOf(name);
  if (PICTURE_EXTS.includes(ext)) return 'picture';
  if (VIDEO_EXTS.includes(ext)) return 'video';
  if (ext === 'pdf') return 'pdf';
  return 'other';
}

/** The advice for a known file that cannot be used, or null. */
export function adviceFor(name: string, system: string = systemName()): string | null {
  return adviceTable(system)[extensionOf(name)] ?? null;
}
