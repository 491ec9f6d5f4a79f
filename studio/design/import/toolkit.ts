// The media toolkit (mediabunny) is large: it is loaded on first use only.

import { guardAudioCopies } from './audioCopy';
import { registerPlaneDownscale } from './downscale';

type Toolkit = typeof import('mediabunny');
let loading: Promise<Toolkit> | null = null;

/** WebKitGTK's web process aborts when a WebCodecs encoder is its first media call: wake the media stack first. */
function wakeMediaStack(): void {
  if (typeof document !== 'undefined') {
    try {
      document.createElement('video').canPlayType('video/mp4');
    } catch {
      // Nothing to wake where there is no media element.
    }
  }
}

async function load(): Promise<Toolkit> {
  wakeMediaStack();
  guardAudioCopies();
  const mb = await import('mediabunny');
  registerPlaneDownscale(mb);
  // Chromium has no AAC encoder of its own; the wasm one fills the gap only there.
  const nativeAac = await mb
    .canEncodeAudio('aac', { numberOfChannels: 2, sampleRate: 48000, bitrate: 128_000 })
    .catch(() => false);
  if (!nativeAac) {
    const { registerAacEncoder } = await import('@mediabunny/aac-encoder');
    registerAacEncoder();
  }
  return mb;
}

export function mediaToolkit(): Promise<Toolkit> {
  loading ??= load().catch((error) => {
    loading = null;
    throw error;
  });
  return loading;
}
