// The transport in the program's browser window (where no web view is built in): the program
// serves the studio under <origin>/studio/ on the loopback address; commands are POSTed to
// <origin>/ipc/<command> as to the web view's ipc scheme, files on disk are under
// <origin>/asset/<full path>. The window's session cookie goes with every request by itself.
//
// A call with a progress handler is answered as JSON lines: {"progress": m} for each message,
// then {"answer": v} or {"failure": sentence}. One answer carries both, so the messages cannot
// overtake or trail the answer, and no second connection has to be guarded.
import { listenForPageDrops } from './page_drops';
import type { DropEvent, HostTransport } from './transport';
import { failureOf, rawAndByteCalls, shellFacilities } from './transport_app';

/** Under this path the program serves the studio to its own window. */
export const LOOPBACK_STUDIO_PATH = '/studio/';

export function isLoopbackPage(where: Pick<Location, 'protocol' | 'hostname' | 'pathname'>): boolean {
  return where.protocol === 'http:' && (where.hostname === '127.0.0.1' || where.hostname === 'localhost')
    && where.pathname.startsWith(LOOPBACK_STUDIO_PATH);
}

type Line = { progress?: unknown; answer?: unknown; failure?: string };

async function answerOfLines(response: Response, onProgress: (message: unknown) => void): Promise<unknown> {
  if (!response.body) throw new Error('The program did not answer.');
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let pending = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    pending += value;
    for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const text = pending.slice(0, end);
      pending = pending.slice(end + 1);
      if (!text) continue;
      const line = JSON.parse(text) as Line;
      if ('failure' in line) throw new Error(String(line.failure));
      if ('answer' in line) return line.answer;
      if ('progress' in line) onProgress(line.progress);
    }
  }
  throw new Error('The program stopped answering before the end.');
}

export function createLoopbackTransport(origin: string, send: typeof fetch = (...a) => fetch(...a),
  scope: Window = window): HostTransport {
  let nextChannel = 0;

  async function post(command: string, body: BodyInit, headers: Record<string, string>): Promise<Response> {
    const response = await send(`${origin}/ipc/${command}`, { method: 'POST', body, headers, credentials: 'same-origin' });
    if (!response.ok) throw await failureOf(response);
    return response;
  }

  async function call(command: string, args: Record<string, unknown> = {},
    onProgress?: (message: unknown) => void): Promise<unknown> {
    if (onProgress) args = { ...args, progress: `p${++nextChannel}` };
    const response = await post(command, JSON.stringify(args), { 'content-type': 'application/json' });
    return onProgress ? answerOfLines(response, onProgress) : response.json();
  }

  return {
    call,
    ...rawAndByteCalls(post),
    assetUrl: (fullPath) => `${origin}/asset/${encodeURIComponent(fullPath)}`,
    ...shellFacilities(call),
    // The browser hands the page the dropped files' contents, never their paths.
    onDrop: (handler: (event: DropEvent) => void) =>
      listenForPageDrops((event) => handler(event.type === 'drop' ? { type: 'drop', files: event.files ?? [] } : { type: event.type }), scope),
    // Nobody asks the page before its window closes: the page's own save on leaving is what
    // reaches the program, which waits for it before it ends.
    onLeaving: () => () => {},
  };
}
