// One slide made ready off screen: a picture decoded, or a video with its first frame loaded, so
// that when its turn comes it appears at once and never as a black or empty frame.
import type { ShowItem, ShowSettings } from './show';

/** A video that has not shown its first frame by then counts as broken. */
const READY_TIMEOUT_MS = 20_000;

export interface Prepared {
  item: ShowItem;
  url: string;
  layer: HTMLElement;
  video: HTMLVideoElement | null;
  state: 'loading' | 'ready' | 'failed';
  /** Lets go of the file: a video's decoder and buffers, a picture's decoded pixels. */
  drop(): void;
}

export function prepare(item: ShowItem, url: string, settings: ShowSettings, onChange: () => void): Prepared {
  const layer = document.createElement('div');
  layer.className = 'slide';
  layer.dataset.file = item.file;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let img: HTMLImageElement | null = null;
  const prepared: Prepared = {
    item,
    url,
    layer,
    video: null,
    state: 'loading',
    drop() {
      if (timer) clearTimeout(timer);
      if (this.video) stopVideo(this.video);
      // A picture taken off the page keeps its decoded pixels (8 MB for full HD) for as long as it
      // names its file, and the collector does not know they are there: let go of the file now.
      if (img) img.removeAttribute('src');
      layer.replaceChildren();
    },
  };
  const settle = (state: 'ready' | 'failed') => {
    if (prepared.state !== 'loading') return;
    prepared.state = state;
    if (timer) clearTimeout(timer);
    onChange();
  };

  if (item.kind === 'video') {
    const video = document.createElement('video');
    video.preload = 'auto';
    video.muted = !settings.sound;
    video.playsInline = true;
    video.disableRemotePlayback = true;
    video.style.objectFit = settings.fit;
    video.addEventListener('loadeddata', () => settle('ready'));
    video.addEventListener('error', () => settle('failed'));
    video.src = url;
    video.load();
    layer.appendChild(video);
    prepared.video = video;
    timer = setTimeout(() => settle(video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA ? 'ready' : 'failed'), READY_TIMEOUT_MS);
  } else {
    img = new Image();
    img.alt = '';
    img.decoding = 'sync';
    img.src = url;
    layer.appendChild(img);
    img.decode().then(
      () => settle('ready'),
      () => settle('failed'),
    );
  }
  return prepared;
}

/** Stops a video and lets go of its file, so its decoder and buffers are freed. */
export function stopVideo(video: HTMLVideoElement): void {
  video.pause();
  video.removeAttribute('src');
  video.load();
}

/** Settles once the playing video has put a frame on screen (or after `timeoutMs`, whatever happened). */
export function firstFrame(video: HTMLVideoElement, timeoutMs = 2000): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, timeoutMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    if (typeof video.requestVideoFrameCallback === 'function') video.requestVideoFrameCallback(() => done());
    else video.addEventListener('playing', () => requestAnimationFrame(() => done()), { once: true });
  });
}
