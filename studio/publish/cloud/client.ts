// The studio's client of the cloud service: one request per operation, each with its time-out, the
// workspace key as bearer and the same error rules.
import type { ProjectDocument } from '../../model/types';
import { badResponseError, CloudError, httpError, jsonObject, offlineError, unavailableError } from './errors';
import { ensureKey, type KeyStore } from './key';
import type { CloudScreen, PublishBody, WorkspaceInfo } from './types';

export { CloudError } from './errors';

/** The maker's service. The host's content policy and upload checks name the same origin. */
export const MAKER_BASE = 'https://cloud.vantorsignage.com';
export const REQUEST_TIMEOUT_MS = 30_000;
export const DEFAULT_SCREEN_NAME = 'My screen';

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

/** The maker's web site, asked (opaquely) whether this computer reaches the internet at all. */
export const MAKER_SITE = 'https://vantorsignage.com';

export interface CloudEnv {
  store: KeyStore;
  fetch?: Fetch;
  timeoutMs?: number;
  /** Whether the system says there is a network at all (the browser's navigator.onLine). */
  online?: () => boolean;
  /** Where to look when the service does not answer: an answer there means the internet works here. */
  elsewhere?: string;
}

let env: CloudEnv | null = null;

/** Binds the client to the studio's store; called once at start (and by tests). */
export function connectCloud(next: CloudEnv): void {
  env = next;
}

function bound(): CloudEnv {
  if (!env) throw new Error('the cloud client is not connected to the studio');
  return env;
}

export function cloudStore(): KeyStore {
  return bound().store;
}

/** The service's base address: the preference, else a development override on the page, else the maker's. */
export function cloudBase(doc: Pick<ProjectDocument, 'prefs'> = bound().store.getState()): string {
  const pref = typeof doc.prefs?.cloudBase === 'string' ? doc.prefs.cloudBase.trim() : '';
  const dev = (globalThis as { __cloudBase?: unknown }).__cloudBase;
  const base = pref || (typeof dev === 'string' && dev.trim()) || MAKER_BASE;
  return base.replace(/\/+$/, '');
}

async function request<T = Record<string, unknown>>(method: string, path: string, body?: unknown): Promise<T> {
  const { status, text } = await exchange(method, path, body, async (answer) => answer.text().catch(() => ''));
  const json = jsonObject(text);
  if (json === null) throw badResponseError(status);
  return json as T;
}

/**
 * One request with the key as bearer, its time-out over the whole answer, and the error rules:
 * `read` takes the body of a successful answer, an unsuccessful one is read as an error body.
 */
async function exchange<R>(method: string, path: string, body: unknown, read: (answer: Response) => Promise<R>): Promise<{ status: number; text: R }> {
  const { store, fetch: doFetch = (input, init) => fetch(input, init), timeoutMs = REQUEST_TIMEOUT_MS } = bound();
  const key = ensureKey(store);
  const headers: Record<string, string> = { Authorization: `Bearer ${key}` };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const base = cloudBase(store.getState());
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  let status: number;
  let ok: boolean;
  let errorText = '';
  let result: R | undefined;
  try {
    const answer = await doFetch(base + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: abort.signal,
      cache: 'no-store',
    });
    status = answer.status;
    ok = answer.ok;
    if (ok) result = await read(answer);
    else errorText = await answer.text().catch(() => '');
  } catch (err) {
    clearTimeout(timer);
    if (err instanceof CloudError) throw err;
    throw await notReached(doFetch, base, abort.signal.aborted);
  } finally {
    clearTimeout(timer);
  }
  if (!ok) throw httpError(status, jsonObject(errorText));
  return { status, text: result as R };
}

export const PROBE_TIMEOUT_MS = 5_000;

const onLoopback = (base: string) => /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])(:|\/|$)/i.test(base);

/**
 * Why the service was not reached: a sign-in page in the way, this computer offline, or the
 * service itself away while the internet here works (nothing for the owner to fix here).
 */
async function notReached(doFetch: Fetch, base: string, timedOut: boolean): Promise<CloudError> {
  const { online = () => (typeof navigator === 'undefined' ? true : navigator.onLine !== false), elsewhere = MAKER_SITE } = bound();
  if (!online()) return offlineError();
  if (!timedOut && (await somethingAnswers(doFetch, base))) return badResponseError(0);
  // A service on this computer needs no network: it is simply not running.
  if (onLoopback(base)) return unavailableError();
  return (await somethingAnswers(doFetch, elsewhere)) ? unavailableError() : offlineError();
}

/**
 * A page may not read an answer that lacks our service's cross-origin header, so a Wi-Fi sign-in
 * page looks like no network at all. An opaque request tells them apart: it succeeds whenever
 * anything at all answers at that address.
 */
async function somethingAnswers(doFetch: Fetch, base: string): Promise<boolean> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
  try {
    await doFetch(`${base}/`, { method: 'GET', mode: 'no-cors', cache: 'no-store', signal: abort.signal });
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

const screenPath = (id: string) => `/api/v1/screens/${encodeURIComponent(id)}`;

/** The code as the service wants it: capitals, letters and digits only. */
export function cleanCode(code: string): string {
  return code.toUpperCase().replace(/[^A-Z0-9]/g, '');
}

export const workspace = () => request<WorkspaceInfo>('GET', '/api/v1/workspace');

export async function screens(): Promise<CloudScreen[]> {
  const answer = await request<{ screens?: CloudScreen[] }>('GET', '/api/v1/screens');
  return Array.isArray(answer.screens) ? answer.screens : [];
}

export async function claim(code: string, name: string): Promise<CloudScreen> {
  return (await request<{ screen: CloudScreen }>('POST', '/api/v1/screens/claim', { code: cleanCode(code), name })).screen;
}

export async function create(name: string): Promise<CloudScreen> {
  return (await request<{ screen: CloudScreen }>('POST', '/api/v1/screens', { name })).screen;
}

export async function rename(id: string, name: string): Promise<void> {
  await request('PATCH', screenPath(id), { name });
}

export async function remove(id: string): Promise<void> {
  await request('DELETE', screenPath(id));
}

export async function publish(id: string, body: PublishBody): Promise<Record<string, unknown>> {
  return request('PUT', `${screenPath(id)}/show`, body);
}

export async function identify(id: string): Promise<void> {
  await request('POST', `${screenPath(id)}/identify`, { seconds: 20 });
}

export async function message(id: string, minutes: number, text: string): Promise<void> {
  await request('POST', `${screenPath(id)}/identify`, { seconds: minutes * 60, text });
}

export async function clearMessage(id: string): Promise<void> {
  await request('POST', `${screenPath(id)}/identify`, { clear: true, seconds: 3 });
}

/** Asks the screen for a fresh picture of what it shows; it sends one within seconds when it is on. */
export async function look(id: string): Promise<void> {
  await request('POST', `${screenPath(id)}/look`, {});
}

/** What the screen played, hour by hour, in the hours that overlap [from, to). */
export async function played(id: string, from: number, to: number): Promise<unknown> {
  // Date-time texts in UTC ("…Z") need no escaping in an address.
  const query = `from=${new Date(from).toISOString()}&to=${new Date(to).toISOString()}`;
  return request<unknown>('GET', `${screenPath(id)}/played?${query}`);
}

/**
 * The newest picture a screen sent, as a JPEG. The key goes in the header, never in an address, so
 * the picture is shown from a blob: address made of these bytes.
 */
export async function picture(id: string): Promise<Blob> {
  const { text: blob } = await exchange('GET', `${screenPath(id)}/picture`, undefined, async (answer) => {
    // A sign-in page in the way answers 200 too, with a page instead of the picture.
    if (!/^image\/jpeg\b/i.test(answer.headers.get('Content-Type') ?? '')) throw badResponseError(answer.status);
    return answer.blob();
  });
  return blob;
}

/** Where the host uploads one file; no request. */
export function mediaUrl(sha256: string): string {
  return `${cloudBase()}/api/v1/media/${sha256}`;
}
