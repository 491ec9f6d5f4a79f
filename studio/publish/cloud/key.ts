// The workspace key: the only thing that ties this installation to its screens on the service.
import type { ProjectDocument } from '../../model/types';

export const KEY_PREFIX = 'vs_';

/** What the key helpers need of the editing store. */
export interface KeyStore {
  getState(): ProjectDocument;
  update(change: (doc: ProjectDocument) => void, undo?: false): void;
  now(): number;
  /** Sends the document to the host at once; absent in tests that keep it in memory. */
  saveNow?(): Promise<void>;
}

function base64url(bytes: Uint8Array): string {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** A new key: the prefix and 32 strong random bytes in base64url, 46 characters in all. */
export function makeKey(): string {
  const bytes = new Uint8Array(32);
  crypto.getRandomValues(bytes);
  return KEY_PREFIX + base64url(bytes);
}

/** A key pasted from another computer: the prefix and 40 to 60 base64url characters. */
export function isKey(text: string): boolean {
  return new RegExp(`^${KEY_PREFIX}[A-Za-z0-9_-]{40,60}$`).test(text);
}

function writeWorkspace(store: KeyStore, secret: string, adopted: boolean): void {
  store.update((d) => {
    d.workspace = { secret, created: store.now(), adopted };
  }, false);
  // The key must outlive a crash in the next second: screens get paired with it right away.
  void store.saveNow?.().catch(() => undefined);
}

/** The key, made and written into the document the first time something needs it. */
export function ensureKey(store: KeyStore): string {
  const existing = store.getState().workspace?.secret;
  if (existing) return existing;
  const secret = makeKey();
  writeWorkspace(store, secret, false);
  return secret;
}

/** Takes over another computer's key; answers false (and changes nothing) when it is not a key. */
export function adoptKey(store: KeyStore, key: string): boolean {
  const secret = key.trim();
  if (!isKey(secret)) return false;
  writeWorkspace(store, secret, true);
  return true;
}

export function hasKey(doc: ProjectDocument): boolean {
  return !!doc.workspace?.secret;
}
