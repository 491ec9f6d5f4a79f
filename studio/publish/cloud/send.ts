// Sending a show: the service says which files it lacks, only those are uploaded, then each chosen
// screen is told to play the new version. Every screen is treated alike: one that refuses is noted
// and the others go on, whichever place it has in the list.
import type { ProgressHandler, StagedFile } from '../../bridge/records';
import type { ShowPackage } from '../package';
import { publish } from './client';
import { CloudError, messageOf, stoppedError } from './errors';
import type { PublishBody } from './types';

export interface SendProgress {
  phase: 'check' | 'upload' | 'publish';
  done: number;
  total: number;
  file?: string;
}

export interface SendFailure {
  id: string;
  message: string;
}

export interface SendResult {
  files: number;
  bytes: number;
  sent: string[];
  failures: SendFailure[];
}

/** Uploads one staged file to the service; the host bridge's `upload` with the key and address filled in. */
export type UploadFile = (file: StagedFile, onProgress: ProgressHandler) => Promise<unknown>;

export interface SendRequest {
  pkg: Pick<ShowPackage, 'version' | 'files' | 'settings'>;
  name: string;
  screenIds: string[];
  upload: UploadFile;
  onProgress: (p: SendProgress) => void;
  /** True once the send should end before its next upload. */
  stopRequested: () => boolean;
  /** Hears each screen that took the show, as it does. */
  onTaken?: (id: string) => void;
}

export function publishBody(pkg: SendRequest['pkg'], name: string): PublishBody {
  return { version: pkg.version, name, files: pkg.files.map(({ name, sha256, size }) => ({ name, sha256, size })), settings: pkg.settings };
}

/** The missing SHA-256 values of a "media_missing" refusal, or null for any other failure. */
function missingOf(err: unknown): Set<string> | null {
  if (!(err instanceof CloudError) || err.code !== 'media_missing') return null;
  const list = err.extra?.missing;
  return Array.isArray(list) ? new Set(list.filter((v): v is string => typeof v === 'string')) : null;
}

export async function sendToScreens({ pkg, name, screenIds, upload, onProgress, stopRequested, onTaken }: SendRequest): Promise<SendResult> {
  const body = publishBody(pkg, name);
  if (screenIds.length === 0) return { files: 0, bytes: 0, sent: [], failures: [] };
  onProgress({ phase: 'check', done: 0, total: 1 });
  const sent: string[] = [];
  const failures: SendFailure[] = [];
  const took = (id: string) => {
    sent.push(id);
    onTaken?.(id);
  };
  // The first screen that answers for the files tells which of them the service lacks; a screen
  // that refuses for another reason is noted, and the next one is asked.
  let toUpload: StagedFile[] = [];
  for (const id of screenIds) {
    try {
      await publish(id, body);
      took(id);
      break;
    } catch (err) {
      const missing = missingOf(err);
      if (!missing) {
        failures.push({ id, message: messageOf(err) });
        continue;
      }
      const seen = new Set<string>();
      toUpload = pkg.files.filter((f) => missing.has(f.sha256) && !seen.has(f.sha256) && seen.add(f.sha256));
      break;
    }
  }
  onProgress({ phase: 'check', done: 1, total: 1 });
  const handled = (id: string) => sent.includes(id) || failures.some((f) => f.id === id);

  const total = toUpload.reduce((sum, f) => sum + f.size, 0);
  let before = 0;
  for (const file of toUpload) {
    if (stopRequested()) throw stoppedError();
    onProgress({ phase: 'upload', done: before, total, file: file.name });
    await upload(file, (m) => onProgress({ phase: 'upload', done: before + Math.min(m.done, file.size), total, file: file.name }));
    before += file.size;
  }
  if (sent.length === 0 && stopRequested()) throw stoppedError();

  for (const [i, id] of screenIds.entries()) {
    if (handled(id)) continue;
    onProgress({ phase: 'publish', done: i, total: screenIds.length });
    try {
      await publish(id, body);
      took(id);
    } catch (err) {
      failures.push({ id, message: messageOf(err) });
    }
  }
  onProgress({ phase: 'publish', done: screenIds.length, total: screenIds.length });
  const order = (list: SendFailure[]) => screenIds.flatMap((id) => list.filter((f) => f.id === id));
  return { files: toUpload.length, bytes: total, sent: screenIds.filter((id) => sent.includes(id)), failures: order(failures) };
}
