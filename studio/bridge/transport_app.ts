// Placeholder until the program's own transport lands: no host, so the browser fallback is used.
import type { HostTransport } from './transport';

export function appTransport(): HostTransport | null {
  return null;
}
