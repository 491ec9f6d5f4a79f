import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connectCloud } from './client';
import { ensureKey } from './key';
import { pollScreens, refreshScreens, resetScreenList, screenList, subscribeScreens } from './screen_list';
import { memoryStore } from './test_store';

function fakeService(answers: Array<() => Response | Promise<Response>>) {
  const calls: string[] = [];
  const fetch = vi.fn(async (url: string) => {
    calls.push(url);
    const next = answers.length > 1 ? answers.shift()! : answers[0];
    return next();
  });
  return { fetch, calls };
}
const json = (body: unknown, status = 200) => () => new Response(JSON.stringify(body), { status });

beforeEach(() => resetScreenList());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('refreshScreens', () => {
  it('asks nothing without a key unless forced, and then makes the key', async () => {
    const store = memoryStore();
    const svc = fakeService([json({ screens: [] })]);
    connectCloud({ store, fetch: svc.fetch });
    await refreshScreens(false);
    expect(svc.calls).toEqual([]);
    expect(screenList.list).toEqual([]);
    await refreshScreens(true);
    expect(svc.calls).toHaveLength(1);
    expect(store.getState().workspace).not.toBeNull();
  });

  it('shares one load between callers and tells listeners', async () => {
    const store = memoryStore();
    ensureKey(store);
    let release!: () => void;
    const gate = new Promise<void>((ok) => (release = ok));
    const svc = fakeService([async () => (await gate, new Response('{"screens":[{"id":"a"}]}'))]);
    connectCloud({ store, fetch: svc.fetch });
    const told: boolean[] = [];
    const off = subscribeScreens(() => told.push(screenList.loading));
    const a = refreshScreens(true);
    const b = refreshScreens(false);
    release();
    await Promise.all([a, b]);
    off();
    expect(svc.calls).toHaveLength(1);
    expect(told).toEqual([true, false]);
    expect(screenList.list?.map((s) => s.id)).toEqual(['a']);
    expect(screenList.at).not.toBeNull();
  });

  it('keeps the old list beside the error of a failed load', async () => {
    const store = memoryStore();
    ensureKey(store);
    const svc = fakeService([json({ screens: [{ id: 'a' }] }), json({ error: 'x', message: 'Down for a minute.' }, 503)]);
    connectCloud({ store, fetch: svc.fetch });
    await refreshScreens(false);
    await refreshScreens(false);
    expect(screenList.list?.map((s) => s.id)).toEqual(['a']);
    expect(screenList.error).toBe('Down for a minute.');
  });
});

describe('pollScreens', () => {
  it('polls every interval while the window is shown and skips while hidden', async () => {
    vi.useFakeTimers();
    const page = { visibilityState: 'visible' };
    vi.stubGlobal('document', page);
    const store = memoryStore();
    ensureKey(store);
    const svc = fakeService([json({ screens: [] })]);
    connectCloud({ store, fetch: svc.fetch });
    const stop = pollScreens(20_000);
    await vi.advanceTimersByTimeAsync(40_000);
    expect(svc.calls).toHaveLength(3);
    page.visibilityState = 'hidden';
    await vi.advanceTimersByTimeAsync(60_000);
    expect(svc.calls).toHaveLength(3);
    page.visibilityState = 'visible';
    await vi.advanceTimersByTimeAsync(20_000);
    expect(svc.calls).toHaveLength(4);
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(svc.calls).toHaveLength(4);
  });
});
