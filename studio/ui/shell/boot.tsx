// Start-up, in order: the bridge, the saved shows, the automation hook, the fonts, the first drawing.
import { render } from 'preact';
import { getBridge } from '../../bridge/bridge';
import { setPictureUrlResolver } from '../../design/pictures';
import { keepThumbnailsIn, thumbnail, thumbnailKey } from '../../design/render';
import { SHOW_PICTURE_SIZE } from '../pages/shows_page';
import { PREVIEW_SIZE, previewPicture } from '../pages/wizard';
import { startWizard } from '../pages/wizard_state';
import type { ProjectDocument, Show, Slide } from '../../model/types';
import { createOperations } from '../../model/operations';
import { createStore } from '../../model/store';
import { App } from './app';
import type { Studio } from './context';
import { designKit } from './design_kit';
import { takeEarlyState } from './early_state';
import { keptThumbnailStore, type KeptThumbnailStore } from './kept_thumbnails';
import { registerShellDialogs } from './dialogs';
import { registerEditor } from '../editor/register';
import { registerPublish } from '../../publish/register';
import { connectCloud } from '../../publish/cloud/client';
import { registerSettings } from '../settings/register';
import { registerScreens } from '../screens/register';
import { provide, service } from './registry';
import { addFilesService, pictureSource } from '../../design/import/install';

export const FONT_WAIT_MS = 1500;

/** Waits for the three interface faces, at most 1.5 seconds; a face that fails is skipped. */
export async function waitForFonts(ms = FONT_WAIT_MS): Promise<void> {
  if (!document.fonts) return;
  const faces = ['800 40px "Bricolage Grotesque Variable"', '600 40px "Hanken Grotesk Variable"', '400 40px "JetBrains Mono"'];
  const all = Promise.all(faces.map((f) => document.fonts.load(f, 'Ag').catch(() => null)));
  await Promise.race([all, new Promise((done) => setTimeout(done, ms))]);
}

export const FIRST_PICTURES = 8;
export const FIRST_PICTURES_WAIT_MS = 400;

type StartPicture = { slide: Slide; show: Show; library: ProjectDocument['library']; side: number };

/** The welcome screen's example, then each show's first picture on My shows, in order. */
function startPictures(doc: ProjectDocument, now: number): { example: StartPicture; shows: StartPicture[] } {
  const made = previewPicture(designKit, startWizard(doc.prefs, now));
  return {
    example: { slide: made.slide, show: made.show, library: {}, side: PREVIEW_SIZE },
    shows: doc.shows.filter((show) => show.slides.length > 0).map((show) => ({ slide: show.slides[0], show, library: doc.library, side: SHOW_PICTURE_SIZE })),
  };
}

/**
 * Draws the first pictures the page holds while the interface faces load — those of the first
 * shows, or the welcome screen's example — so that the page is painted once with them in place
 * rather than painted, then drawn into, then painted again. A picture not ready within the wait
 * follows in the usual way.
 */
async function drawFirstPictures(doc: ProjectDocument, now: number): Promise<void> {
  const { example, shows } = startPictures(doc, now);
  const first = doc.shows.length === 0 ? [example] : shows.filter((p) => doc.shows.indexOf(p.show) < FIRST_PICTURES);
  if (first.length === 0) return;
  const drawing = first.map((p) => thumbnail(p.slide, p.show, p.library, p.side, { keep: true }).catch(() => null));
  await Promise.race([Promise.all(drawing), new Promise((done) => setTimeout(done, FIRST_PICTURES_WAIT_MS))]);
}

/** The pictures kept between runs that the studio shows at start: My shows' and the welcome example. */
function livePictureKeys(doc: ProjectDocument, now: number): string[] {
  const { example, shows } = startPictures(doc, now);
  return [example, ...shows].map((p) => thumbnailKey(p.slide, p.show, p.library, p.side));
}

/** This build of the studio, as its script's and style sheet's hashed names tell it. */
function buildName(): string {
  const sheet = document.querySelector<HTMLLinkElement>('link[rel="stylesheet"]')?.href ?? '';
  return `${new URL(import.meta.url).pathname} ${sheet && new URL(sheet).pathname}`;
}

function keptThumbnails(): KeptThumbnailStore | null {
  try {
    return keptThumbnailStore(window.localStorage, buildName());
  } catch {
    return null; // no storage in this view: every picture is drawn
  }
}

export const PRUNE_KEPT_AFTER_MS = 10_000;

export async function boot(root: HTMLElement): Promise<Studio> {
  const bridge = await getBridge();
  setPictureUrlResolver((path) => bridge.url(path) ?? '');
  const kept = keptThumbnails();
  keepThumbnailsIn(kept);
  const store = createStore({
    host: {
      loadState: () => takeEarlyState() ?? bridge.loadState(),
      saveState: (json) => bridge.saveState(json),
      forgetFiles: (files) => bridge.forgetFiles(files),
      info: () => bridge.info(),
    },
  });
  // The faces download while the shows load; the page still waits for them (briefly) before drawing.
  const fonts = waitForFonts();
  await store.load();
  // Only a head start: whatever goes wrong here, the page draws the pictures itself.
  const firstPictures = store.loadError() === null ? drawFirstPictures(store.getState(), store.now()).catch(() => undefined) : null;
  connectCloud({ store });
  const ops = createOperations({ store, kit: designKit, pictures: pictureSource(bridge, store) });
  provide('addFiles', addFilesService({ store, ops, bridge }));
  const studio: Studio = { store, bridge, ops, kit: designKit };

  (window as unknown as { __studio: unknown }).__studio = {
    addFiles: (entries: unknown) => service('addFiles')?.(entries as never),
    getState: () => store.getState(),
    update: store.update,
    ui: () => store.ui(),
    setUi: store.setUi,
    backend: bridge,
    ops,
    test: {},
  };

  registerShellDialogs();
  registerEditor();
  registerPublish();
  registerSettings();
  registerScreens();
  await Promise.all([fonts, firstPictures]);
  render(<App studio={studio} />, root);
  skipEntrances();
  store.announceRecovery();
  // My shows adds the cards further down after its first frame: every picture means every card's.
  void reportDrawn(root, () => store.getState().shows.length === 0 || root.querySelectorAll('.show-card').length >= store.getState().shows.length);
  // Pictures of shows since changed or deleted go, once start-up is over.
  if (kept && store.loadError() === null) setTimeout(() => kept.prune(livePictureKeys(store.getState(), store.now())), PRUNE_KEPT_AFTER_MS);
  return studio;
}

/**
 * The first page appears at once, whole: the pages' and cards' entrance effects are for moving
 * between pages, and at start they would only fade in what the user is waiting to see.
 */
function skipEntrances(): void {
  if (typeof document.getAnimations !== 'function') return;
  for (const animation of document.getAnimations()) {
    if ((animation as CSSAnimation).animationName?.startsWith('enter-')) animation.finish();
  }
}

const nextFrame = () => new Promise((done) => requestAnimationFrame(() => done(null)));

const onScreen = (el: Element) => {
  const r = el.getBoundingClientRect();
  return r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth && r.width > 0;
};

const pictureDrawn = (thumb: Element) => !!(thumb.querySelector('img') as HTMLImageElement | null)?.complete;

/**
 * Console lines once the first page is on screen with the show pictures in view, and once every
 * picture further down is drawn too, so start-up can be timed from outside (the program copies
 * console lines to its output when asked to). Which pictures are in view is read once: reading
 * positions on every frame would force a layout each time.
 */
export async function reportDrawn(root: HTMLElement, allShown: () => boolean = () => true, ms = 10_000): Promise<void> {
  const until = performance.now() + ms;
  await nextFrame();
  const inView = [...root.querySelectorAll('.thumb')].filter(onScreen);
  while (!inView.every(pictureDrawn) && performance.now() < until) await nextFrame();
  await nextFrame();
  console.info(`studio: first page drawn after ${Math.round(performance.now())} ms`);
  while (!(allShown() && [...root.querySelectorAll('.thumb')].every(pictureDrawn)) && performance.now() < until) await nextFrame();
  console.info(`studio: every show picture drawn after ${Math.round(performance.now())} ms`);
}
