import { describe, expect, it } from 'vitest';
import { browserSource, filesFromListing, readHostState } from './source';

const asset = (path: string) => 'asset://localhost/' + encodeURIComponent(path);

describe('the program\u2019s answer', () => {
  it('names each slide file under the show folder, keeps only slide files, and keys the show by version and folder', () => {
    const s = readHostState(
      {
        show: { dir: '/data/shows/v2/', version: 'v2', settings: { seconds: 5 }, files: ['001-a b_5s.jpg', '../../etc/passwd', 'settings.json', 7] },
        source: 'card',
        pairing: null,
        overlay: { identify_until: 99, message: { text: 'Back soon', until: 500 } },
        clock: { now: 1000, last_good: 900, rate: 60 },
        staff_code: '4321',
        status: null,
      },
      asset,
    );
    expect(s.show?.files).toEqual(['001-a b_5s.jpg']);
    expect(s.show?.url('001-a b_5s.jpg')).toBe('asset://localhost/%2Fdata%2Fshows%2Fv2%2F001-a%20b_5s.jpg');
    expect(s.show?.key).toBe('v2\n/data/shows/v2/');
    expect([s.source, s.staffCode, s.clock, s.overlay.message]).toEqual(['card', '4321', { now: 1000, lastGood: 900, rate: 60 }, { text: 'Back soon', until: 500 }]);
  });

  it('reads a damaged answer as nothing to play rather than failing', () => {
    for (const raw of [null, 'x', { show: { files: ['001-a_5s.jpg'] } }, { show: 5, pairing: { code: 7 }, overlay: { message: { text: 'x' } } }]) {
      const s = readHostState(raw, asset);
      expect([s.show, s.pairing, s.overlay.message, s.source]).toEqual([null, null, null, 'none']);
    }
  });
});

describe('a show folder in a plain browser', () => {
  it('lists slide files from a folder page and leaves out other links', () => {
    const html = '<a href="../">..</a><a href="001-welcome_10s.jpg">x</a><a href="/show/002-caf%C3%A9_5s.jpg">y</a><a href="settings.json">s</a><a href="003-v.mp4?x=1">v</a>';
    expect(filesFromListing(html)).toEqual(['001-welcome_10s.jpg', '002-café_5s.jpg', '003-v.mp4']);
  });

  it('reads settings.json and the files named in the address, relative to the page', async () => {
    const asked: string[] = [];
    const load = (async (url: URL | string) => {
      asked.push(String(url));
      return new Response(JSON.stringify({ show: { version: 'v1' } }));
    }) as typeof fetch;
    const source = browserSource(new URL('http://127.0.0.1:9/player/index.html?show=shows/cafe&files=001-a_5s.jpg,README.txt,002-b.mp4&staff=77'), load);
    const s = await source.state();
    expect(asked).toEqual(['http://127.0.0.1:9/player/shows/cafe/settings.json']);
    expect(s.show?.files).toEqual(['001-a_5s.jpg', '002-b.mp4']);
    expect(s.show?.url('002-b.mp4')).toBe('http://127.0.0.1:9/player/shows/cafe/002-b.mp4');
    expect(s.staffCode).toBe('77');
  });
});
