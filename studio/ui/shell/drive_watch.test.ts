import { describe, expect, it } from 'vitest';
import type { DriveRecord } from '../../bridge/bridge';
import type { CardIn, Modal } from '../../model/types';
import { createDriveWatch } from './drive_watch';

const card = (letter: string, serial: number, show: DriveRecord['show'] = null): DriveRecord => ({
  letter, label: 'SD CARD', fs: 'FAT32', total: 1, free: 1, removable: true, serial, show,
});
const settle = () => new Promise((r) => setTimeout(r, 0));

/** A watch whose first poll (at start) saw `atStart`. */
async function world(atStart: DriveRecord[] = []) {
  const state = { present: atStart, modal: null as Modal | null, cardIn: null as CardIn | null, hidden: false, fail: false, asked: 0 };
  const watch = createDriveWatch({
    drives: async () => {
      state.asked++;
      if (state.fail) throw new Error('no drives');
      return state.present;
    },
    modal: () => state.modal,
    cardIn: () => state.cardIn,
    setCardIn: (c) => (state.cardIn = c),
    hidden: () => state.hidden,
    setTimer: () => 0,
    clearTimer: () => {},
  });
  watch.start();
  await settle();
  return { state, watch };
}

describe('drive watch', () => {
  it('never offers a card present at start; offers it once pulled out and plugged in again', async () => {
    const { state, watch } = await world([card('E:', 1)]);
    await watch.poll();
    expect(state.cardIn).toBeNull();
    state.present = [];
    await watch.poll();
    state.present = [card('E:', 1)];
    await watch.poll();
    expect(state.cardIn).toEqual({ letter: 'E:', label: 'SD CARD', serial: 1 });
  });

  it('treats another card in the same letter as new', async () => {
    const { state, watch } = await world([card('E:', 1)]);
    state.present = [card('E:', 2)];
    await watch.poll();
    expect(state.cardIn).toMatchObject({ letter: 'E:', serial: 2 });
  });

  it('never offers a connect card, nor a card plugged in while a dialog is open', async () => {
    const { state, watch } = await world();
    state.present = [card('F:', 5, { name: '', files: 0, at: 0, link_only: true })];
    await watch.poll();
    expect(state.cardIn).toBeNull();
    state.modal = { type: 'confirm' };
    state.present = [...state.present, card('G:', 6)];
    await watch.poll();
    state.modal = null;
    await watch.poll();
    expect(state.cardIn).toBeNull();
  });

  it('keeps a standing offer while its card stays, and withdraws it when the card is pulled out', async () => {
    const { state, watch } = await world();
    state.present = [card('E:', 1)];
    await watch.poll();
    await watch.poll();
    expect(state.cardIn).toMatchObject({ letter: 'E:' });
    state.present = [];
    await watch.poll();
    expect(state.cardIn).toBeNull();
  });

  it('skips polls while hidden and ignores a failed list', async () => {
    const { state, watch } = await world();
    const asked = state.asked;
    state.hidden = true;
    await watch.poll();
    expect(state.asked).toBe(asked);
    state.hidden = false;
    state.fail = true;
    state.present = [card('E:', 1)];
    await watch.poll();
    expect(state.cardIn).toBeNull();
    state.fail = false;
    await watch.poll();
    expect(state.cardIn).toMatchObject({ letter: 'E:' });
  });

  it('never overlaps polls, and a late answer after stopping changes nothing', async () => {
    const waiting: Array<(d: DriveRecord[]) => void> = [];
    let offered: CardIn | null = null;
    const w = createDriveWatch({
      drives: () => new Promise((r) => waiting.push(r)),
      modal: () => null, cardIn: () => offered, setCardIn: (c) => (offered = c), hidden: () => false, setTimer: () => 0, clearTimer: () => {},
    });
    w.start();
    await w.poll(); // skipped: the first is still waiting
    expect(waiting).toHaveLength(1);
    waiting[0]([]);
    await settle();
    const late = w.poll();
    w.stop();
    waiting[1]([card('E:', 1)]);
    await late;
    expect(offered).toBeNull();
  });
});
