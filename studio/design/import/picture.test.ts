import { describe, expect, it } from 'vitest';
import type { MediaSink } from './library';
import { importOnePicture } from './picture';

describe('choosing one picture', () => {
  const imported: string[] = [];
  const forgotten: string[] = [];
  const sink = {
    importFile: async (entry: { path: string; name: string }) => {
      imported.push(entry.name);
      return { id: 'k', file: '/lib/k.png', bytes: 3, name: entry.name, ext: 'png' };
    },
    url: (file: string) => `asset:${file}`,
    forgetFiles: async (files: string[]) => {
      forgotten.push(...files);
      return 0;
    },
  } as unknown as MediaSink;

  it.each([
    ['IMG_1.heic', /^this iPhone photo/],
    ['deck.pptx', /^PowerPoint files cannot be added/],
    ['clip.mp4', /^Pick a picture file \(JPG, PNG or WebP\)\.$/],
    ['notes', /^Pick a picture file/],
  ])('refuses %s before copying anything', async (name, message) => {
    await expect(importOnePicture(sink, async () => ({ width: 1, height: 1 }), { path: `/x/${name}`, name }, () => false)).rejects.toThrow(message);
    expect(imported).toEqual([]);
  });

  it('takes a picture with its decoded size, and refuses one that cannot be decoded', async () => {
    const entry = await importOnePicture(sink, async (address) => (address === 'asset:/lib/k.png' ? { width: 40, height: 30 } : null), {
      path: '/x/a.PNG',
      name: 'a.PNG',
    }, () => false);
    expect(entry).toMatchObject({ id: 'k', kind: 'image', name: 'a.PNG', file: '/lib/k.png', bytes: 3, w: 40, h: 30 });
    await expect(importOnePicture(sink, async () => null, { path: '/x/b.png', name: 'b.png' }, () => false)).rejects.toThrow(
      'this picture could not be opened. Save it again as JPG or PNG.',
    );
    // The decoded one stays in the library; the copy of the one that failed is forgotten.
    expect(forgotten).toEqual(['/lib/k.png']);
  });
});
