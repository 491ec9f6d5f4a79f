import { afterEach, describe, expect, it } from 'vitest';
import { createFallbackBridge } from '../../bridge/fallback';
import { designedSlide, newShow } from '../../model/document';
import { createStore } from '../../model/store';
import { FakeHost } from '../../model/test-fakes';
import { PublishSession } from '../session';
import { connectCloud } from './client';
import { runCloudJob, stoppedMessage } from './job';
import { resetScreenList } from './screen_list';

const NAMES: Record<string, string> = { s1: 'Window', s2: 'Door', s3: 'Back room' };

/**
 * A publish dialog over a service that holds every file already, so screens are told at once.
 * "Stop" is pressed while the request for `stopAt` is under way; screens in `refusing` refuse.
 */
async function stopWhileTelling(chosen: string[], stopAt: string, refusing: string[] = [], missing = false) {
  (globalThis as { __mock?: unknown }).__mock = { speed: 1000 };
  const store = createStore({ host: new FakeHost() });
  store.update((d) => d.shows.push({ ...newShow('Lunch'), slides: [designedSlide({ els: [{ id: 'e1', type: 'text', x: 0, y: 0, w: 10, h: 10, text: 'Soup' }] })] }));
  const showId = store.getState().shows[0].id;
  const session = new PublishSession({ bridge: createFallbackBridge({ storage: () => null }), store, showId, picture: async () => new Uint8Array(3) }, () => {});
  const told: string[] = [];
  const uploads: string[] = [];
  session.deps.bridge.upload = async (_stage, name) => {
    uploads.push(name);
    return true as const;
  };
  connectCloud({
    store,
    fetch: async (url, init) => {
      if (url.endsWith('/api/v1/workspace')) return new Response('{"limits": {}}');
      if (url.endsWith('/api/v1/screens')) return new Response(JSON.stringify({ screens: Object.entries(NAMES).map(([id, name]) => ({ id, name, seen: null, published: null, created: '' })) }));
      const id = decodeURIComponent(url.split('/screens/')[1].split('/')[0]);
      if (init.method === 'PUT') {
        if (id === stopAt) session.stop();
        if (refusing.includes(id)) return new Response(JSON.stringify({ error: 'not_found', message: `No screen ${id}.` }), { status: 404 });
        if (missing) return new Response(JSON.stringify({ error: 'media_missing', message: 'm', missing: ['0'.repeat(64)] }), { status: 409 });
        told.push(id);
      }
      return new Response('{"screen": {}}');
    },
  });
  await runCloudJob(session, chosen);
  const doc = store.getState();
  return {
    session,
    told,
    uploads,
    toasts: store.ui().toasts.map((t) => t.text),
    published: doc.shows[0].published,
    sent: Object.keys(doc.prefs.sent ?? {}).filter((id) => doc.prefs.sent?.[id]?.[0]?.showId === showId),
  };
}

describe('a stop while the screens are told', () => {
  afterEach(() => resetScreenList());

  it.each([
    ['all took it', ['s1', 's2', 's3'], 's2', [], 'Stopped, but \u201cWindow\u201d, \u201cDoor\u201d and \u201cBack room\u201d already have the new show.'],
    ['one took it, one refused', ['s1', 's2'], 's2', ['s2'], 'Stopped. \u201cWindow\u201d has the new show; your other screen keeps what it had.'],
  ])('records what really happened when %s, and says which screens have it', async (_what, chosen, stopAt, refusing, words) => {
    const r = await stopWhileTelling(chosen, stopAt, refusing);
    const took = chosen.filter((id) => !refusing.includes(id));
    expect(r.told).toEqual(took);
    expect(r.toasts).toEqual([words]);
    expect(r.published).toMatchObject({ via: 'cloud', screens: took });
    expect(r.sent.sort()).toEqual([...took].sort());
    expect(r.session.phase).toBe('choose');
  });

  it('keeps the words of a plain stop when the service still lacked files: nothing was sent', async () => {
    const r = await stopWhileTelling(['s1'], 's1', [], true);
    expect(r.told).toEqual([]);
    expect(r.uploads).toEqual([]);
    expect(r.toasts).toEqual(['Stopped. Your screen keeps what it had.']);
    expect(r.published).toBeNull();
    expect(r.sent).toEqual([]);
  });
});

describe('the words after a stop', () => {
  it.each([
    [[], 1, 'Stopped. Your screen keeps what it had.'],
    [['Window'], 1, 'Stopped, but \u201cWindow\u201d already has the new show.'],
    [['Window'], 3, 'Stopped. \u201cWindow\u201d has the new show; your other screens keep what they had.'],
    [['A', 'B', 'C', 'D'], 4, 'Stopped, but all 4 of your screens already have the new show.'],
    [['A', 'B', 'C', 'D'], 6, 'Stopped. 4 of your screens have the new show; your other screens keep what they had.'],
    [[null], 1, 'Stopped, but your screen already has the new show.'],
    [[null], 2, 'Stopped. One of your screens has the new show; your other screen keeps what it had.'],
    [['Window', null], 2, 'Stopped, but both of your screens already have the new show.'],
  ])('%j of %i', (names, chosen, words) => {
    expect(stoppedMessage(names, chosen)).toBe(words);
  });
});
