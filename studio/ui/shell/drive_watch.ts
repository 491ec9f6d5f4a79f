// Notices a card that was just plugged in and offers it a show. Drives are known by letter and serial
// together, so the same letter with another card counts as a new card.
import type { DriveRecord } from '../../bridge/bridge';
import type { CardIn, Modal } from '../../model/types';

export const DRIVE_POLL_MS = 2500;

export interface DriveWatchWorld {
  drives(removableOnly: boolean): Promise<DriveRecord[]>;
  modal(): Modal | null;
  cardIn(): CardIn | null;
  setCardIn(card: CardIn | null): void;
  hidden(): boolean;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

const keyOf = (letter: string, serial: number | null | undefined) => `${letter.toUpperCase()}#${serial ?? ''}`;

export interface DriveWatch {
  start(): void;
  stop(): void;
  /** One poll, as the timer runs it. */
  poll(): Promise<void>;
}

export function createDriveWatch(world: DriveWatchWorld, every = DRIVE_POLL_MS): DriveWatch {
  let previous: Set<string> | null = null;
  let inFlight = false;
  let stopped = true;
  let timer: unknown = null;

  async function poll(): Promise<void> {
    if (inFlight || world.hidden()) return;
    inFlight = true;
    let present: DriveRecord[];
    try {
      present = await world.drives(true);
    } catch {
      return; // this poll is skipped; the next one asks again
    } finally {
      inFlight = false;
    }
    if (stopped) return;
    const keys = new Set(present.map((d) => keyOf(d.letter, d.serial)));
    if (previous === null) {
      previous = keys; // a card that was in before the studio started is never offered
      return;
    }
    const before = previous;
    const fresh = present.find((d) => !before.has(keyOf(d.letter, d.serial)));
    if (fresh && world.modal() === null && fresh.show?.link_only !== true) {
      world.setCardIn({ letter: fresh.letter, label: fresh.label, serial: fresh.serial });
    } else {
      const offer = world.cardIn();
      if (offer && !keys.has(keyOf(offer.letter, offer.serial))) world.setCardIn(null);
    }
    previous = keys;
  }

  function tick(): void {
    timer = world.setTimer(() => {
      void poll();
      if (!stopped) tick();
    }, every);
  }

  return {
    start() {
      if (!stopped) return;
      stopped = false;
      void poll();
      tick();
    },
    stop() {
      stopped = true;
      if (timer !== null) world.clearTimer(timer);
      timer = null;
    },
    poll,
  };
}
