// Which transport reaches the host, chosen once by where the page was served from.
import type { HostTransport } from './transport';
import { createAppTransport } from './transport_app';
import { createLoopbackTransport, isLoopbackPage } from './transport_loopback';

let shared: HostTransport | null | undefined;

/**
 * The program's transport, chosen by where the page was served from: its web view's app:// scheme,
 * or its loopback server (a browser window in app mode); null in an ordinary browser.
 */
export function appTransport(): HostTransport | null {
  if (shared === undefined) {
    if (typeof location === 'undefined') shared = null;
    else if (location.protocol === 'app:') shared = createAppTransport();
    else if (isLoopbackPage(location)) shared = createLoopbackTransport(location.origin);
    else shared = null;
  }
  return shared;
}
