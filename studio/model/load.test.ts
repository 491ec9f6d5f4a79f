import { describe, expect, it } from 'vitest';
import { emptyDocument, newShow, pictureSlide } from './document';
import { DAMAGED_MESSAGE, NEWER_VERSION_MESSAGE, readDocument, repairLibraryPaths, sweepLibrary, UNKNOWN_FORM_MESSAGE } from './load';
import type { LibraryEntry, ProjectDocument } from './types';

const DAY = 86_400_000;

describe('reading a stored document', () => {
  it.each([
    ['not JSON', '{"v":1,', DAMAGED_MESSAGE],
    ['a list', '[]', UNKNOWN_FORM_MESSAGE],
    ['null', 'null', UNKNOWN_FORM_MESSAGE],
    ['no version', '{"shows":[]}', UNKNOWN_FORM_MESSAGE],
    ['version as text', '{"v":"1","shows":[]}', UNKNOWN_FORM_MESSAGE],
    ['version 0', '{"v":0,"shows":[]}', UNKNOWN_FORM_MESSAGE],
    ['version 2', '{"v":2,"shows":[]}', NEWER_VERSION_MESSAGE],
    ['version 1.5', '{"v":1.5}', NEWER_VERSION_MESSAGE],
    ['shows not a list', '{"v":1,"shows":{"a":1}}', UNKNOWN_FORM_MESSAGE],
    ['library a list', '{"v":1,"library":[]}', UNKNOWN_FORM_MESSAGE],
  ])('refuses %s', (_, text, message) => {
    expect(readDocument(text)).toEqual({ ok: false, error: message });
  });

  it('names the download page in the newer-version message', () => {
    expect(NEWER_VERSION_MESSAGE).toMatch(/^These shows were saved by a newer version of Studio\. Install the newest version from https:\/\/\S+ to open them\.$/);
  });

  it('merges with defaults at the top level and in prefs, keeping what the document has', () => {
    const result = readDocument(JSON.stringify({ v: 1, shows: [{ id: 's' }], prefs: { welcomed: true, lastTheme: 'sun' }, extra: 7 }));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.doc).toEqual({
      v: 1,
      shows: [{ id: 's' }],
      screens: [],
      library: {},
      workspace: null,
      prefs: { welcomed: true, cloudBase: '', lastTheme: 'sun' },
      extra: 7,
    });
  });
});

const entry = (id: string, file: string, extra: Partial<LibraryEntry> = {}): LibraryEntry =>
  ({ id, kind: 'image', name: id, file, bytes: 1, w: 1, h: 1, added: 0, ...extra }) as LibraryEntry;

describe('library path repair', () => {
  it('points files and posters of a moved data folder into the new library', () => {
    const doc = emptyDocument();
    doc.library = {
      a: entry('a', 'D:\\Old\\Studio\\library\\a.jpg'),
      b: entry('b', 'D:/old/LIBRARY/b.mp4', { kind: 'video', poster: 'D:\\Old\\library\\b.jpg' }),
      c: entry('c', 'C:\\Users\\Me\\Studio\\library\\c.jpg'),
      d: entry('d', 'E:\\elsewhere\\d.jpg'),
      e: entry('e', 'c:\\users\\me\\studio\\Library\\e.jpg', { poster: null }),
    };
    expect(repairLibraryPaths(doc, 'C:\\Users\\Me\\Studio\\\\')).toBe(true);
    expect(doc.library.a.file).toBe('C:\\Users\\Me\\Studio\\library\\a.jpg');
    expect(doc.library.b.file).toBe('C:\\Users\\Me\\Studio\\library\\b.mp4');
    expect(doc.library.b.poster).toBe('C:\\Users\\Me\\Studio\\library\\b.jpg');
    expect(doc.library.c.file).toBe('C:\\Users\\Me\\Studio\\library\\c.jpg');
    expect(doc.library.d.file).toBe('E:\\elsewhere\\d.jpg');
    // A difference in case alone is the same place.
    expect(doc.library.e.file).toBe('c:\\users\\me\\studio\\Library\\e.jpg');
    expect(repairLibraryPaths(doc, 'C:\\Users\\Me\\Studio')).toBe(false);
  });

  it('uses slashes for a POSIX data folder and skips a missing one', () => {
    const doc = emptyDocument();
    doc.library = { a: entry('a', 'C:\\Old\\library\\a.jpg') };
    expect(repairLibraryPaths(doc, '(browser)')).toBe(false);
    expect(repairLibraryPaths(doc, '')).toBe(false);
    expect(repairLibraryPaths(doc, '/home/me/.local/share/studio/')).toBe(true);
    expect(doc.library.a.file).toBe('/home/me/.local/share/studio/library/a.jpg');
  });
});

describe('library sweep', () => {
  function fixture(): ProjectDocument {
    const doc = emptyDocument();
    const show = newShow();
    show.slides.push(pictureSlide('used'), pictureSlide('usedAgain'));
    doc.shows.push(show);
    doc.library = {
      used: entry('used', '/lib/used'),
      usedAgain: entry('usedAgain', '/lib/again', { unused: 5 }),
      fresh: entry('fresh', '/lib/fresh'),
      young: entry('young', '/lib/young', { unused: 10 * DAY - DAY + 1 }),
      old: entry('old', '/lib/old.mp4', { kind: 'video', poster: '/lib/old.jpg', unused: 9 * DAY }),
      oldNoPoster: entry('oldNoPoster', '/lib/onp', { poster: null, unused: 0 }),
    };
    return doc;
  }

  it('marks, unmarks and forgets entries a day after marking', async () => {
    const doc = fixture();
    const forgotten: string[][] = [];
    const changed = await sweepLibrary(doc, 10 * DAY, async (files) => forgotten.push(files));
    expect(changed).toBe(true);
    expect(forgotten).toEqual([['/lib/old.mp4', '/lib/old.jpg', '/lib/onp']]);
    expect(Object.keys(doc.library).sort()).toEqual(['fresh', 'used', 'usedAgain', 'young']);
    expect(doc.library.usedAgain.unused).toBeUndefined();
    expect(doc.library.fresh.unused).toBe(10 * DAY);
    expect(doc.library.young.unused).toBe(9 * DAY + 1);
  });

  it('keeps the entries when the host cannot forget their files', async () => {
    const doc = fixture();
    const changed = await sweepLibrary(doc, 10 * DAY, async () => {
      throw new Error('no');
    });
    expect(changed).toBe(true);
    expect(doc.library.old).toBeDefined();
    expect(doc.library.fresh.unused).toBe(10 * DAY);
  });

  it('changes nothing when every entry is in use', async () => {
    const doc = fixture();
    for (const key of ['fresh', 'young', 'old', 'oldNoPoster', 'usedAgain']) delete doc.library[key];
    expect(await sweepLibrary(doc, 10 * DAY, async () => 0)).toBe(false);
  });
});
