// Pointing the studio at another service. The program's content policy is fixed when the page
// loads, so a new service is reached only after the page loads again.
import type { KeyStore } from './key';
import { resetScreenList } from './screen_list';

/** An accepted base: empty (the maker's service), https to a plain host, or http to this computer. */
export function isServiceBase(text: string): boolean {
  const t = text.trim();
  if (t === '') return true;
  return /^https:\/\/[A-Za-z0-9.-]+(:\d{1,5})?(\/[^\s?#]*)?$/.test(t) || /^http:\/\/127\.0\.0\.1(:\d{1,5})?(\/[^\s?#]*)?$/.test(t);
}

const originOf = (base: string) => {
  try {
    return base ? new URL(base).origin : '';
  } catch {
    return '';
  }
};

/**
 * Saves the new base address at once (not undoable) and, in the program, loads the page again when
 * the service's origin changed. Answers false for an address that cannot be a service.
 */
export async function setCloudBase(store: KeyStore, text: string, reloadPage: (() => void) | null): Promise<boolean> {
  const next = text.trim();
  if (!isServiceBase(next)) return false;
  const before = store.getState().prefs.cloudBase ?? '';
  if (next === before) return true;
  store.update((d) => void (d.prefs.cloudBase = next), false);
  resetScreenList();
  await store.saveNow?.();
  if (originOf(before) !== originOf(next)) reloadPage?.();
  return true;
}
