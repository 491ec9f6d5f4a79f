// The editing store: the single owner of the project document and the view state, with undo and
// redo of the shows, autosave and toasts.

import { emptyDocument } from './document';
import type { Clock, StoreHost, TimerHandle } from './host';
import { systemClock } from './host';
import { readDocument, repairLibraryPaths, sweepLibrary } from './load';
import type { ProjectDocument, Show, Toast, ToastAction, ToastKind, ViewPatch, ViewState } from './types';

export const UNDO_LIMIT = 80;
export const GROUP_WINDOW_MS = 900;
export const SAVE_DELAY_MS = 500;
export const TOAST_MS = 4200;
const FRESH_TOAST_MS = 600;
const SHARE_DELAY_MS = 250;
const MAX_TOASTS = 3;

export const RECOVERED_MESSAGE = 'The newest save of your shows was damaged, so Studio opened the copy from last time.';

/** true: its own undo step; a text: merged with earlier changes of the same key within 900 ms; false or absent: not undoable. */
export type UndoOption = true | string | false | undefined;
export type Change = (doc: ProjectDocument) => void;
/** The shows list at one moment: each show's id and JSON text, in list order. */
interface Snapshot {
  ids: string[];
  texts: string[];
}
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
  let doc: ProjectDocument = emptyDocument();
  let ui: ViewState = startViewState();
  const subscribers = new Set<() => void>();

  let undoStack: Snapshot[] = [];
  let redoStack: Snapshot[] = [];
  let group: { key: string | null; at: number } = { key: null, at: -Infinity };

  let dragging = false;
  let adding = false;
  let loadError: string | null = null;
  /** The stored text when it could not be opened, kept so it can be saved aside. */
  let unreadableText: string | null = null;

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

  // A snapshot is the shows list as JSON, one text per show. When the studio is idle, texts
  // equal to those of the snapshot before are replaced by that one's, so that 80 steps cost
  // little more than the shows that changed; comparing is left out of the edit itself.
  let sharing: Snapshot[] = [];
  let sharingTimer: TimerHandle | null = null;
  let lastShared = new Map<string, string>();

  function snapshot(): Snapshot {
    const snap: Snapshot = { ids: doc.shows.map((s) => s.id), texts: doc.shows.map((s) => JSON.stringify(s)) };
    sharing.push(snap);
    if (sharingTimer === null) sharingTimer = clock.setTimeout(shareTexts, SHARE_DELAY_MS);
    return snap;
  }

  /** Shares the texts of the oldest waiting snapshot, one per turn so no turn runs long. */
  function shareTexts(): void {
    sharingTimer = null;
    const snap = sharing.shift();
    if (!snap) return;
    const texts = new Map<string, string>();
    snap.ids.forEach((id, i) => {
      const previous = lastShared.get(id);
      if (previous !== undefined && previous.length === snap.texts[i].length && previous === snap.texts[i]) {
        snap.texts[i] = previous;
      }
      texts.set(id, snap.texts[i]);
    });
    lastShared = texts;
    if (sharing.length > 0) sharingTimer = clock.setTimeout(shareTexts, 0);
  }

  function restore(snap: Snapshot): void {
    const before = new Map(doc.shows.map((s) => [s.id, s.published ?? null]));
    const shows = snap.texts.map((text) => JSON.parse(text) as Show);
    for (const show of shows) {
      if (before.has(show.id)) show.published = before.get(show.id) ?? null;
    }
    doc.shows = shows;
  }

  function pushUndo(snap: Snapshot): void {
    undoStack.push(snap);
    if (undoStack.length > UNDO_LIMIT) undoStack.splice(0, undoStack.length - UNDO_LIMIT);
  }

  function currentShow(): Show | undefined {
    return ui.showId === null ? undefined : doc.shows.find((s) => s.id === ui.showId);
  }

  function update(change: Change, undo?: UndoOption): void {
    const undoable = undo === true || typeof undo === 'string';
    const now = clock.now();
    if (undoable) {
      const key = typeof undo === 'string' ? undo : null;
      if (key === null || key !== group.key || now - group.at > GROUP_WINDOW_MS) {
        pushUndo(snapshot());
        redoStack = [];
      }
      group = { key, at: now };
    }
    change(doc);
    if (undoable) {
      const open = currentShow();
      if (open) open.updated = clock.now();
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
    to.push(snapshot());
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
        if (result.ok) doc = result.doc;
        else {
          loadError = result.error;
          unreadableText = text;
        }
      }
    } catch (err) {
      loadError = err instanceof Error ? err.message : String(err);
    }
    if (recovered) ui = { ...ui, recovered: true };

    if (loadError === null) {
      try {
        const info = await host.info();
        if (repairLibraryPaths(doc, info?.dataDir)) scheduleSave();
      } catch {
        // Without the data folder the paths stay as they are.
      }
      if (!recovered && (await sweepLibrary(doc, clock.now(), (files) => host.forgetFiles(files)))) scheduleSave();
    }
    notify();
    return doc;
  }

  /** Once the interface shows: tells the user when the backup copy was opened. */
  function announceRecovery(): void {
    if (ui.recovered) toast(RECOVERED_MESSAGE, 'bad', 12000);
  }

  /**
   * After the user has kept the unreadable text elsewhere: start from the empty document.
   * Only an explicit choice lifts the blocking error, so nothing is ever saved over it silently.
   */
  function startAfresh(): void {
    loadError = null;
    unreadableText = null;
    doc = emptyDocument();
    clearHistory();
    ui = { ...startViewState(), toasts: ui.toasts };
    scheduleSave();
    notify();
  }

  return {
    getState: (): ProjectDocument => doc,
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
    /** Characters held by the undo and redo snapshots, each shared text counted once. */
    historyChars(): number {
      const texts = new Set<string>();
      for (const snap of [...undoStack, ...redoStack]) for (const text of snap.texts) texts.add(text);
      return [...texts].reduce((sum, text) => sum + text.length, 0);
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
    unreadableText: (): string | null => unreadableText,
    startAfresh,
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
