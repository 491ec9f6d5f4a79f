// Sending a show: the service says which files it lacks, only those are uploaded, then each chosen
// screen is told to play the new version.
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

export async function sendToScreens({ pkg, name, screenIds, upload, onProgress, stopRequested }: SendRequest): Promise<SendResult> {
  const body = publishBody(pkg, name);
  const [first] = screenIds;
  if (first === undefined) return { files: 0, bytes: 0, sent: [], failures: [] };
  onProgress({ phase: 'check', done: 0, total: 1 });
  const sent: string[] = [];
  let toUpload: StagedFile[] = [];
  try {
    await publish(first, body);
    sent.push(first);
  } catch (err) {
    const missing = missingOf(err);
    if (!missing) throw err;
    const seen = new Set<string>();
    toUpload = pkg.files.filter((f) => missing.has(f.sha256) && !seen.has(f.sha256) && seen.add(f.sha256));
  }
  onProgress({ phase: 'check', done: 1, total: 1 });

  const total = toUpload.reduce((sum, f) => sum + f.size, 0);
  let before = 0;
  for (const file of toUpload) {
    if (stopRequested()) throw stoppedError();
    onProgress({ phase: 'upload', done: before, total, file: file.name });
    await upload(file, (m) => onProgress({ phase: 'upload', done: before + Math.min(m.done, file.size), total, file: file.name }));
    before += file.size;
  }
  if (sent.length === 0 && stopRequested()) throw stoppedError();

  const failures: SendFailure[] = [];
  for (const [i, id] of screenIds.entries()) {
    if (sent.includes(id)) continue;
    onProgress({ phase: 'publish', done: i, total: screenIds.length });
    try {
      await publish(id, body);
      sent.push(id);
    } catch (err) {
      failures.push({ id, message: messageOf(err) });
    }
  }
  onProgress({ phase: 'publish', done: screenIds.length, total: screenIds.length });
  return { files: toUpload.length, bytes: total, sent: screenIds.filter((id) => sent.includes(id)), failures };
}
