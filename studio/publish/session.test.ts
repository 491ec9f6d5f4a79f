import { describe, expect, it, vi } from 'vitest';
import { createFallbackBridge } from '../bridge/fallback';
import type { FollowedStage } from '../bridge/records';
import { designedSlide, newShow } from '../model/document';
import { createStore } from '../model/store';
import { FakeHost } from '../model/test-fakes';
import type { Slide } from '../model/types';
import type { PictureMaker } from './package';
import { PROGRESS_DRAWN_EVERY_MS, PublishSession, type SessionDeps } from './session';

const text = (t: string) => designedSlide({ els: [{ id: 'e1', type: 'text', x: 0, y: 0, w: 10, h: 10, text: t }] });

function sessionWith(picture: PictureMaker, more: Partial<SessionDeps> = {}, changed = () => {}) {
  (globalThis as { __mock?: unknown }).__mock = { speed: 1000 };
  const bridge = createFallbackBridge({ storage: () => null });
  const store = createStore({ host: new FakeHost() });
  store.update((d) => d.shows.push({ ...newShow('Lunch'), slides: [text('a'), text('broken'), text('c')] }));
  const calls: string[] = [];
  const follows: (FollowedStage | null | undefined)[] = [];
  const watched = {
    ...bridge,
    cardWrite: (...a: Parameters<typeof bridge.cardWrite>) => {
      follows.push(a[4]);
      const writing = bridge.cardWrite(...a);
      void writing.then(() => calls.push('write ended'), () => calls.push('write failed'));
      return writing;
    },
    stageAbandon: async (stage: string) => {
      calls.push('abandoned');
      return bridge.stageAbandon(stage);
    },
  };
  const session = new PublishSession({ bridge: watched, store, showId: store.getState().shows[0].id, picture, ...more }, changed);
  return { session, calls, follows, bridge };
}

/** The stages the session begins and removes, in order. */
function watchStages(session: PublishSession) {
  const begun: string[] = [];
  const removed: string[] = [];
  const { stageBegin, stageRemove } = session.deps.bridge;
  session.deps.bridge.stageBegin = async () => {
    const stage = await stageBegin();
    begun.push(stage);
    return stage;
  };
  session.deps.bridge.stageRemove = async (stage) => {
    removed.push(stage);
    return stageRemove(stage);
  };
  return { begun, removed };
}

/** Draws every slide but the one whose words are "broken", while `broken` says so. */
const breaking =
  (broken: () => boolean): PictureMaker =>
  async (slide: Slide) => {
    if (broken() && slide.type === 'design' && slide.doc.els.some((e) => e.type === 'text' && e.text === 'broken')) throw new Error('it could not be drawn');
    return new Uint8Array(3);
  };

const drive = { letter: 'E:', label: 'SD CARD', fs: 'FAT32', total: 1e9, free: 9e8, removable: true, serial: 1, show: null };

describe('the card job while the slides are drawn', () => {
  it('starts the card write before the package is finished and names every file of the package', async () => {
    const jpeg: PictureMaker = async (slide: Slide) => new TextEncoder().encode(`jpeg of ${slide.id}`);
    const { session, follows } = sessionWith(jpeg);
    await session.card(drive);
    expect(session.error).toBe('');
    expect(session.phase).toBe('done');
    expect(follows).toHaveLength(1);
    expect(follows[0]?.names).toEqual([...session.pkg!.names, 'README.txt', 'settings.json']);
  });

  it('stops the write when a slide cannot be drawn, and shows the slide’s message only once the write has ended', async () => {
    const { session, calls } = sessionWith(breaking(() => true));
    await session.card(drive);
    expect(session.phase).toBe('error');
    expect(session.error).toBe('Slide 2: it could not be drawn');
    // The write that followed the package was told to stop and had ended before the error was shown.
    expect(calls).toEqual(['abandoned', 'write failed']);
  });
});

describe('building the package while the dialog waits', () => {
  it('draws and stages every slide before the job, whose card write then follows the stage at once', async () => {
    const drawn: string[] = [];
    const prepared: string[] = [];
    const picture: PictureMaker = async (slide: Slide) => {
      drawn.push(slide.id);
      return new TextEncoder().encode(`jpeg of ${slide.id}`);
    };
    const { session, follows } = sessionWith(picture, { prepare: async (slide) => void prepared.push(slide.id) });
    const staged: string[] = [];
    const stageBytes = session.deps.bridge.stageBytes;
    session.deps.bridge.stageBytes = (stage, name, bytes) => (staged.push(name), stageBytes(stage, name, bytes));
    session.buildAhead();
    const ids = session.deps.store.getState().shows[0].slides.map((x) => x.id);
    expect(prepared).toEqual(ids);
    await vi.waitFor(() => expect(staged).toHaveLength(3));
    expect(session.steps).toEqual([]); // nothing shows until a job starts
    await session.card(drive);
    expect(session.phase).toBe('done');
    expect(drawn).toHaveLength(3);
    expect(staged).toHaveLength(3);
    expect(follows).toHaveLength(1);
    expect(follows[0]?.names).toEqual([...session.pkg!.names, 'README.txt', 'settings.json']);
    expect(session.pkg!.files.map((f) => f.size)).toEqual(ids.map((id) => `jpeg of ${id}`.length));
  });

  it('hands a job that starts midway the build as far as it has got, with its progress', async () => {
    const waiting: (() => void)[] = [];
    const picture: PictureMaker = () => new Promise((resolve) => waiting.push(() => resolve(new Uint8Array(2))));
    const { session, follows } = sessionWith(picture);
    session.buildAhead();
    await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
    const job = session.card(drive);
    // The write follows the stage under way, before any picture is finished.
    await vi.waitFor(() => expect(follows).toHaveLength(1));
    expect(session.steps[0].state).toBe('run');
    while (session.phase === 'work') {
      waiting.shift()?.();
      await new Promise((r) => setTimeout(r, 1));
    }
    await job;
    expect(session.phase).toBe('done');
    expect(session.pkg!.files).toHaveLength(3);
  });

  it('stops before the next slide when the dialog closes', async () => {
    const drawn: string[] = [];
    const waiting: (() => void)[] = [];
    const picture: PictureMaker = (slide: Slide) => {
      drawn.push(slide.id);
      return new Promise((resolve) => waiting.push(() => resolve(new Uint8Array(1))));
    };
    const { session } = sessionWith(picture);
    const { begun, removed } = watchStages(session);
    session.deps.store.update((d) => d.shows[0].slides.push(...Array.from({ length: 8 }, (_, i) => text(`more ${i}`))));
    session.buildAhead();
    await vi.waitFor(() => expect(drawn.length).toBeGreaterThan(0));
    const before = drawn.length;
    expect(before).toBeLessThan(11);
    const closed = session.close();
    for (const release of waiting) release();
    await closed;
    await new Promise((r) => setTimeout(r, 20));
    expect(drawn).toHaveLength(before);
    // Its stage goes once the build has stopped, not before.
    expect(begun).toHaveLength(1);
    expect(removed).toEqual(begun);
  });

  it('removes every stage it filled when the dialog closes, but none while a job still runs', async () => {
    let broken = true;
    const { session } = sessionWith(breaking(() => broken));
    const { begun, removed } = watchStages(session);
    await session.card(drive);
    expect(session.phase).toBe('error');
    broken = false;
    session.tryAgain();
    const job = session.card(drive);
    await session.close();
    expect(removed).toEqual([]);
    await job;
    expect(session.phase).toBe('done');
    await session.close();
    expect(begun).toHaveLength(2);
    expect(removed).toEqual(begun);
    await expect(session.deps.bridge.stageText(begun[1], 'README.txt', 'hi')).rejects.toThrow('that stage is no longer there');
  });

  it('tells a failed build to the job that joins it, and the next try builds it afresh', async () => {
    let broken = true;
    const { session } = sessionWith(breaking(() => broken));
    session.buildAhead();
    await session.card(drive);
    expect(session.phase).toBe('error');
    expect(session.error).toBe('Slide 2: it could not be drawn');
    broken = false;
    session.tryAgain();
    await session.card(drive);
    expect(session.phase).toBe('done');
    expect(session.pkg!.files).toHaveLength(3);
  });
});

describe('drawing the steps', () => {
  it('draws a burst of progress once, with its last figures, and a new step at once', () => {
    vi.useFakeTimers();
    try {
      const drawn: number[] = [];
      const { session } = sessionWith(async () => new Uint8Array(1), {}, () => drawn.push(session.steps[1].progress ?? -1));
      session.begin('card', ['Getting ready', 'Copying', 'Checking']);
      session.runStep(1, { progress: 0 });
      expect(drawn).toEqual([-1, 0]);
      for (let i = 1; i <= 40; i++) session.changeStep(1, { progress: i / 40 });
      expect(drawn).toHaveLength(2);
      vi.advanceTimersByTime(PROGRESS_DRAWN_EVERY_MS);
      expect(drawn).toEqual([-1, 0, 1]);
      session.changeStep(1, { progress: 0.5 });
      session.runStep(2);
      expect(drawn).toHaveLength(4);
    } finally {
      vi.useRealTimers();
    }
  });
});
