// Steps applied to a stored document when the studio starts: version rule, merge with defaults,
// library path repair and library sweep.

import { defaultPrefs, emptyDocument, FORMAT_VERSION, mediaReferences } from './document';
import { MAKER_LINKS } from './maker';
import type { LibraryEntry, ProjectDocument } from './types';

export const DOWNLOAD_PAGE = MAKER_LINKS.download;
export const NEWER_VERSION_MESSAGE =
  `These shows were saved by a newer version of Studio. Install the newest version from ${DOWNLOAD_PAGE} to open them.`;
/** A stored text that is not a document of ours (no usable version, broken lists). */
export const UNKNOWN_FORM_MESSAGE =
  'The saved file is not in a form this version of Studio can read. It is kept exactly as it is.';
export const DAMAGED_MESSAGE = 'The saved file is damaged and could not be read. It is kept exactly as it is.';

export const UNUSED_FORGET_AFTER_MS = 86_400_000;

export type ReadResult = { ok: true; doc: ProjectDocument } | { ok: false; error: string };

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * Parses a stored text and applies the version rule and the merge with defaults.
 * Anything the studio cannot understand is refused rather than replaced, so that the caller keeps
 * the text and never saves over it.
 */
export function readDocument(text: string): ReadResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: DAMAGED_MESSAGE };
  }
  if (!isRecord(parsed)) return { ok: false, error: UNKNOWN_FORM_MESSAGE };
  const v = parsed.v;
  if (typeof v === 'number' && v > FORMAT_VERSION) return { ok: false, error: NEWER_VERSION_MESSAGE };
  if (v !== FORMAT_VERSION) return { ok: false, error: UNKNOWN_FORM_MESSAGE };
  const doc = mergeWithDefaults(parsed);
  if (!Array.isArray(doc.shows) || !isRecord(doc.library)) return { ok: false, error: UNKNOWN_FORM_MESSAGE };
  return { ok: true, doc };
}

/** Lays the stored document over the empty one at the top level, and its prefs over the default prefs. */
export function mergeWithDefaults(stored: Record<string, unknown>): ProjectDocument {
  const prefs = isRecord(stored.prefs) ? { ...defaultPrefs(), ...stored.prefs } : defaultPrefs();
  return { ...emptyDocument(), ...stored, prefs } as ProjectDocument;
}

const LIBRARY_TAIL = /[\\/]library[\\/]([^\\/]+)$/i;

/**
 * Points `file` and `poster` of every entry that sat in a `library` folder into this data folder's
 * library (the data folder was moved or copied). Returns whether anything changed.
 * The separator follows the data folder: a path starting with "/" is a POSIX path.
 */
export function repairLibraryPaths(doc: ProjectDocument, dataDir: string | undefined | null): boolean {
  if (!dataDir || dataDir.startsWith('(')) return false;
  const sep = dataDir.startsWith('/') ? '/' : '\\';
  const base = dataDir.replace(/[\\/]+$/, '');
  const folder = `${base}${sep}library${sep}`;
  let changed = false;
  for (const entry of Object.values(doc.library)) {
    if (!isRecord(entry)) continue;
    for (const key of ['file', 'poster'] as const) {
      const value = entry[key];
      if (typeof value !== 'string') continue;
      const match = LIBRARY_TAIL.exec(value);
      if (!match) continue;
      const expected = folder + match[1];
      if (value.toLowerCase() !== expected.toLowerCase()) {
        (entry as LibraryEntry)[key] = expected;
        changed = true;
      }
    }
  }
  return changed;
}

/**
 * Marks library entries no show refers to, clears the mark of those referred to again, and forgets
 * entries marked a day or more ago. Returns whether the document changed. A failure stops the sweep
 * and leaves the document as it is at that point.
 */
export async function sweepLibrary(
  doc: ProjectDocument,
  now: number,
  forgetFiles: (files: string[]) => Promise<unknown>,
): Promise<boolean> {
  if (!Array.isArray(doc.shows)) return false;
  let changed = false;
  try {
    const used = new Set<string>();
    for (const show of doc.shows) for (const key of mediaReferences(show)) used.add(key);
    const forget: string[] = [];
    for (const [key, entry] of Object.entries(doc.library)) {
      if (!isRecord(entry)) continue;
      if (used.has(key)) {
        if (entry.unused !== undefined) {
          delete entry.unused;
          changed = true;
        }
      } else if (typeof entry.unused !== 'number') {
        entry.unused = now;
        changed = true;
      } else if (now - entry.unused >= UNUSED_FORGET_AFTER_MS) {
        forget.push(key);
      }
    }
    if (forget.length > 0) {
      const files: string[] = [];
      for (const key of forget) {
        const { file, poster } = doc.library[key];
        if (typeof file === 'string' && file) files.push(file);
        if (typeof poster === 'string' && poster) files.push(poster);
      }
      await forgetFiles(files);
      for (const key of forget) delete doc.library[key];
      changed = true;
    }
  } catch {
    // The sweep is housekeeping: the document opens regardless.
  }
  return changed;
}
