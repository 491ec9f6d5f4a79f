// The editing store: the single owner of the project document and the view state, with undo and
// redo of the shows, autosave and toasts. The document it hands out is frozen; every write goes
// through update, whose change receives a draft.

import { createDraft, enableArrayMethods, finishDraft, freeze, produce } from 'immer';
import { emptyDocument } from './document';
import type { Clock, StoreHost, TimerHandle } from './host';
import { systemClock } from './host';
import { readDocument, repairLibraryPaths, sweepLibrary } from './load';
import type { ProjectDocument, Show, Toast, ToastAction, ToastKind, ViewPatch, ViewState } from './types';

// Splicing and filtering a draft's list then work on the list itself instead of a proxy per item;
// the predicates of filter and find see the stored items, so changes compare items by id.
enableArrayMethods();

export const UNDO_LIMIT = 80;
export const GROUP_WINDOW_MS = 900;
export const SAVE_DELAY_MS = 500;
export const TOAST_MS = 4200;
const FRESH_TOAST_MS = 600;
const MAX_TOASTS = 3;
const LOAD_FREEZE_DELAY_MS = 1500;

export const RECOVERED_MESSAGE = 'The newest save of your shows was damaged, so Studio opened the copy from last time.';

/** true: its own undo step; a text: merged with earlier changes of the same key within 900 ms; false or absent: not undoable. */
export type UndoOption = true | string | false | undefined;
export type Change = (doc: ProjectDocument) => void;
/** The shows list at one moment; frozen, so it can be kept by reference. */
type Snapshot = readonly Show[];
export type ViewUpdate = ViewPatch | ((ui: ViewState) => ViewPatch);

export function startViewState(): ViewState {
  return {
    view: 'home',
    showId: null,
    slideId: null,
    elId: null,
    hotEl: null,
    modal: null,
    toasts: [],
    busy: null,
    dropping: false,
    update: null,
    recovered: false,
    cardIn: null,
  };
}

export interface StoreOptions {
  host: StoreHost;
  clock?: Clock;
}

export type Store = ReturnType<typeof createStore>;

export function createStore({ host, clock = systemClock }: StoreOptions) {
  let doc: ProjectDocument = freeze(emptyDocument(), true);
  let ui: ViewState = startViewState();
  const subscribers = new Set<() => void>();

  let undoStack: Snapshot[] = [];
  let redoStack: Snapshot[] = [];
  let group: { key: string | null; at: number } = { key: null, at: -Infinity };

  let dragging = false;
  let adding = false;
  let loadError: string | null = null;
  /** The stored text when it could not be opened, kept so it can be saved aside. */

  let saveTimer: TimerHandle | null = null;
  // Saves go to the host one at a time: an older text can then never land after a newer one.
  let saveInFlight: Promise<void> | null = null;
  let pendingText: string | null = null;
  let pendingWaiters: Array<() => void> = [];

  const toastTimers = new Map<string, TimerHandle>();

  function notify(): void {
    for (const run of [...subscribers]) run();
  }

  // ------------------------------------------------------------ document and history

  // The document is immutable: a change runs as a recipe over a draft, and only the records on
  // the path it changes are copied. A snapshot is then just the shows list of that moment, sharing
  // every untouched show and slide with the lists before and after it.

  /** The draft while a change runs, so that reads made by the change see its own writes. */
  let draft: ProjectDocument | null = null;
  const live = (): ProjectDocument => draft ?? doc;

  function restore(snap: Snapshot): void {
    const before = new Map(doc.shows.map((s) => [s.id, s.published ?? null]));
    const shows = produce(snap, (list) => {
      for (const show of list) {
        if (before.has(show.id)) show.published = before.get(show.id) ?? null;
      }
    });
    doc = produce(doc, (d) => {
      d.shows = shows as Show[];
    });
  }

  function pushUndo(snap: Snapshot): void {
    undoStack.push(snap);
    if (undoStack.length > UNDO_LIMIT) undoStack.splice(0, undoStack.length - UNDO_LIMIT);
  }

  function currentShow(): Show | undefined {
    return ui.showId === null ? undefined : live().shows.find((s) => s.id === ui.showId);
  }

  function update(change: Change, undo?: UndoOption): void {
    // A change made from within another one joins it.
    if (draft !== null) {
      change(draft);
      return;
    }
    const undoable = undo === true || typeof undo === 'string';
    const now = clock.now();
    const before = doc;
    doc = produce(before, (d) => {
      draft = d;
      try {
        change(d);
        if (undoable) {
          const open = currentShow();
          if (open) open.updated = clock.now();
        }
      } finally {
        draft = null;
      }
    });
    if (undoable) {
      const key = typeof undo === 'string' ? undo : null;
      if (key === null || key !== group.key || now - group.at > GROUP_WINDOW_MS) {
        pushUndo(before.shows);
        redoStack = [];
      }
      group = { key, at: now };
    }
    scheduleSave();
    notify();
  }

  function repairSelection(): void {
    const show = currentShow();
    if (!show) {
      if (ui.showId !== null || ui.view === 'editor') {
        ui = { ...ui, view: ui.view === 'editor' ? 'home' : ui.view, showId: null, slideId: null, elId: null, hotEl: null };
      }
      return;
    }
    const slide = show.slides.find((s) => s.id === ui.slideId);
    if (!slide) {
      ui = { ...ui, slideId: show.slides[0]?.id ?? null, elId: null, hotEl: null };
      return;
    }
    if (ui.elId !== null && (slide.type !== 'design' || !slide.doc.els.some((e) => e.id === ui.elId))) {
      ui = { ...ui, elId: null, hotEl: null };
    }
  }

  function step(from: Snapshot[], to: Snapshot[]): boolean {
    if (from.length === 0 || dragging) return false;
    to.push(doc.shows);
    restore(from.pop()!);
    group = { key: null, at: -Infinity };
    repairSelection();
    scheduleSave();
    notify();
    return true;
  }

  const undoStep = (): boolean => step(undoStack, redoStack);

  function redoStep(): boolean {
    const ok = step(redoStack, undoStack);
    // Snapshots pushed by redo count against the same bound.
    if (undoStack.length > UNDO_LIMIT) undoStack.splice(0, undoStack.length - UNDO_LIMIT);
    return ok;
  }

  function clearHistory(): void {
    undoStack = [];
    redoStack = [];
    group = { key: null, at: -Infinity };
  }

  // ------------------------------------------------------------ saving

  function cancelTimer(): void {
    if (saveTimer !== null) {
      clock.clearTimeout(saveTimer);
      saveTimer = null;
    }
  }

  function scheduleSave(): void {
    cancelTimer();
    saveTimer = clock.setTimeout(() => {
      saveTimer = null;
      void sendNow(false);
    }, SAVE_DELAY_MS);
  }

  async function send(text: string): Promise<void> {
    try {
      await host.saveState(text);
    } catch (err) {
      const reason = err instanceof Error ? err.message : String(err);
      toast(`Your last change could not be saved (${reason}). Check that the disk is not full.`, 'bad', 9000);
    }
  }

  function pump(): void {
    if (saveInFlight !== null || pendingText === null) return;
    const text = pendingText;
    const waiters = pendingWaiters;
    pendingText = null;
    pendingWaiters = [];
    saveInFlight = send(text).finally(() => {
      saveInFlight = null;
      for (const done of waiters) done();
      pump();
    });
  }

  /**
   * Sends the whole document now; resolves when this text (or a newer one) has been answered.
   * With `leaving` (the page is about to unload) it goes at once even while an older save is
   * still out, since a queued save would never leave a closing page; the host answers its short
   * commands in the order they were called.
   */
  function sendNow(leaving: boolean): Promise<void> {
    cancelTimer();
    if (loadError !== null) return Promise.resolve();
    const text = JSON.stringify(doc);
    if (leaving && saveInFlight !== null) {
      const waiters = pendingWaiters;
      pendingText = null;
      pendingWaiters = [];
      return send(text).then(() => waiters.forEach((done) => done()));
    }
    pendingText = text;
    const landed = new Promise<void>((resolve) => pendingWaiters.push(resolve));
    pump();
    return landed;
  }

  // ------------------------------------------------------------ view state and toasts

  function setUi(patch: ViewUpdate): void {
    const prev = ui;
    const change = typeof patch === 'function' ? patch(ui) : patch;
    ui = { ...ui, ...change };
    // Showing another slide ends any drag on the old one.
    if (ui.slideId !== prev.slideId) dragging = false;
    const viewChanged = ui.view !== prev.view;
    const newDialog = ui.modal !== null && ui.modal !== prev.modal;
    let toasts = ui.toasts;
    if (viewChanged || ui.showId !== prev.showId || newDialog) toasts = toasts.filter((t) => t.action === null);
    if (newDialog) {
      const now = clock.now();
      toasts = toasts.filter((t) => t.kind === 'bad' || now - t.at < FRESH_TOAST_MS);
    }
    if (viewChanged) toasts = toasts.filter((t) => t.kind === 'bad' || t.view === ui.view);
    if (toasts !== ui.toasts) ui = { ...ui, toasts };
    notify();
  }

  function dropToast(id: string): boolean {
    const timer = toastTimers.get(id);
    if (timer !== undefined) {
      clock.clearTimeout(timer);
      toastTimers.delete(id);
    }
    if (!ui.toasts.some((t) => t.id === id)) return false;
    ui = { ...ui, toasts: ui.toasts.filter((t) => t.id !== id) };
    return true;
  }

  function toast(text: string, kind: ToastKind = 'ok', duration = TOAST_MS, action: ToastAction | null = null): string {
    const id = Math.random().toString(36).slice(2, 10) + Math.random().toString(36).slice(2, 6);
    const record: Toast = { id, text, kind, action, at: clock.now(), view: ui.view };
    const kept = ui.toasts.slice(-(MAX_TOASTS - 1));
    for (const old of ui.toasts) if (!kept.includes(old)) dropToast(old.id);
    ui = { ...ui, toasts: [...kept, record] };
    notify();
    toastTimers.set(
      id,
      clock.setTimeout(() => {
        toastTimers.delete(id);
        if (dropToast(id)) notify();
      }, duration),
    );
    return id;
  }

  function dismissToast(id: string): void {
    if (dropToast(id)) notify();
  }

  /** The notice's button: runs its action and dismisses it at once. */
  function runToastAction(id: string): void {
    const found = ui.toasts.find((t) => t.id === id);
    if (!found) return;
    dismissToast(id);
    found.action?.run();
  }

  // ------------------------------------------------------------ loading

  async function load(): Promise<ProjectDocument> {
    let recovered = false;
    // Asked at once: the answer is needed only after the shows are read, and waiting for one
    // answer before asking the other would add a round trip to start-up.
    const asked = Promise.resolve().then(() => host.info()).then(
      (info) => ({ info }),
      () => null,
    );
    try {
      const answer = await host.loadState();
      let text: string | null = null;
      if (typeof answer === 'string') text = answer;
      else if (answer && typeof answer === 'object') {
        text = typeof answer.json === 'string' ? answer.json : null;
        recovered = answer.recovered === true;
      }
      if (text !== null) {
        const result = readDocument(text);
        // The parsed document is still the store's alone, so the load steps below work on it in
        // place; freezing a big tree is left for later (see freezeSoon).
        if (result.ok) doc = result.doc;
        else loadError = result.error;
      }
    } catch (err) {
      loadError = err instanceof Error ? err.message : String(err);
    }
    if (recovered) ui = { ...ui, recovered: true };

    if (loadError === null) {
      // Without the data folder the paths stay as they are.
      const answered = await asked;
      if (answered) {
        const { info } = answered;
        let repaired = false;
        if (Object.isFrozen(doc)) {
          doc = produce(doc, (d) => {
            repaired = repairLibraryPaths(d, info?.dataDir);
          });
        } else repaired = repairLibraryPaths(doc, info?.dataDir);
        if (repaired) scheduleSave();
      }

      if (!recovered) await sweep();
    }
    freezeSoon();
    notify();
    return doc;
  }

  /**
   * Deep-freezing the loaded shows walks every record, which the first drawing should not wait for.
   * The first change freezes the whole tree anyway (immer does on every change); until then nothing
   * writes to it, and a short while after start-up it is frozen regardless.
   */
  function freezeSoon(): void {
    if (Object.isFrozen(doc)) return;
    clock.setTimeout(() => {
      doc = freeze(doc, true);
    }, LOAD_FREEZE_DELAY_MS);
  }

  /**
   * The library sweep waits for the host between marking and forgetting, so it works on a draft of
   * its own; the entries it changed are then laid over the document as it stands by then.
   */
  async function sweep(): Promise<void> {
    const base = doc;
    // Only the library is drafted: reading every show through a draft would make a proxy for
    // each show, slide and element just to collect the pictures they use.
    const sweeping = createDraft(base.library);
    const changed = await sweepLibrary({ ...base, library: sweeping }, clock.now(), (files) => host.forgetFiles(files));
    const swept = finishDraft(sweeping);
    if (!changed) return;
    const standing = doc.library;
    doc = produce(doc, (d) => {
      for (const [key, entry] of Object.entries(base.library)) {
        if (swept[key] === entry) continue;
        if (swept[key] === undefined) delete d.library[key];
        else if (standing[key] === entry) d.library[key] = swept[key];
      }
    });
    scheduleSave();
  }

  /** Once the interface shows: tells the user when the backup copy was opened. */
  function announceRecovery(): void {
    if (ui.recovered) toast(RECOVERED_MESSAGE, 'bad', 12000);
  }

  return {
    /** The document, frozen; inside a change, the change's draft. */
    getState: (): ProjectDocument => live(),
    /** The store's clock, for operations that stamp records. */
    now: (): number => clock.now(),
    currentShow,
    update,
    undo: undoStep,
    redo: redoStep,
    canUndo: (): boolean => undoStack.length > 0,
    canRedo: (): boolean => redoStack.length > 0,
    clearHistory,
    historySize: (): { undo: number; redo: number } => ({ undo: undoStack.length, redo: redoStack.length }),
    /** JSON characters of the shows held by the undo and redo snapshots, each shared show counted once. */
    historyChars(): number {
      const shows = new Set<Show>();
      for (const snap of [...undoStack, ...redoStack]) for (const show of snap) shows.add(show);
      return [...shows].reduce((sum, show) => sum + JSON.stringify(show).length, 0);
    },
    scheduleSave,
    /** Focus loss, or any time: the document goes to the host now, after any save still out. */
    saveNow: (): Promise<void> => sendNow(false),
    /** The page is about to unload. */
    saveBeforeLeaving: (): Promise<void> => sendNow(true),
    ui: (): ViewState => ui,
    setUi,
    toast,
    dismissToast,
    runToastAction,
    subscribe(run: () => void): () => void {
      subscribers.add(run);
      return () => subscribers.delete(run);
    },
    unsubscribe(run: () => void): void {
      subscribers.delete(run);
    },
    load,
    announceRecovery,
    loadError: (): string | null => loadError,
    isDragging: (): boolean => dragging,
    setDragging(on: boolean): void {
      dragging = on;
    },
    isAdding: (): boolean => adding,
    setAdding(on: boolean): void {
      adding = on;
    },
  };
}

/** The store's share of the `__studio` automation object. */
export function automationPieces(store: Store) {
  return { getState: store.getState, update: store.update, ui: store.ui, setUi: store.setUi };
}
