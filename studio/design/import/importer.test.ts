import { describe, expect, it } from 'vitest';
import { importFiles } from './importer';
import { FAILURES } from './failures';
import type { IncomingFile, MediaSink } from './library';
import { namedByLibrary } from './leftovers';
import type { ProjectDocument } from '../../model/types';

/** A library of pictures kept by content: files whose bytes start with "bad" cannot be decoded. */
function library(held: string[] = []) {
  const files = new Set(held);
  const forgotten: string[] = [];
  const sink = {
    importFile: async (entry: IncomingFile) => {
      const content = new TextDecoder().decode(entry.data);
      const file = `/lib/${content}.png`;
      files.add(file);
      return { id: content, file, bytes: content.length, name: entry.name, ext: 'png' };
    },
    url: (file: string) => file,
    readFile: async () => new Uint8Array(0),
    forgetFiles: async (list: string[]) => {
      for (const f of list) files.delete(f);
      forgotten.push(...list);
      return 0;
    },
  } as unknown as MediaSink;
  const load = async (address: string) => (address.includes('bad') ? null : { width: 4, height: 3 });
  return { sink, load, files, forgotten };
}

const picture = (name: string, content: string): IncomingFile => ({ path: '', name, data: new TextEncoder().encode(content) });
const show = { w: 1920, h: 1080 };

describe('importing into the library', () => {
  it('forgets the copy of a picture that failed, but never a file an entry names', async () => {
    const lib = library(['/lib/bad-named.png']);
    // The document wrote the folder its own way: the file name is what counts, as it is for forgetting.
    const doc = { library: { n: { id: 'n', kind: 'image', name: 'b.png', file: 'D:\\data\\library\\bad-named.png', bytes: 1, w: 1, h: 1, added: 0 } } };
    const result = await importFiles(
      lib.sink, lib.load, [picture('a.png', 'bad-a'), picture('b.png', 'bad-named'), picture('c.png', 'good')], show, () => {},
      namedByLibrary({ getState: () => doc as unknown as ProjectDocument }),
    );
    expect(result.problems).toEqual([`a.png: ${FAILURES.pictureUnreadable}`, `b.png: ${FAILURES.pictureUnreadable}`]);
    expect(lib.forgotten).toEqual(['/lib/bad-a.png']);
    expect([...lib.files].sort()).toEqual(['/lib/bad-named.png', '/lib/good.png']);
  });

  it('gives the same picture under two names one entry with the first name, and a slide for each', async () => {
    const lib = library();
    const result = await importFiles(lib.sink, lib.load, [picture('cake.png', 'same'), picture('IMG_2231.png', 'same')], show, () => {});
    expect(Object.values(result.library).map((e) => e.name)).toEqual(['cake.png']);
    expect(result.slides.map((s) => s.type === 'image' && s.media)).toEqual(['same', 'same']);
    expect(lib.forgotten).toEqual([]);
  });
});
