// The transport inside the program: commands as POSTs to ipc://localhost/<command>, files on
// disk under asset://localhost/<full path>, progress and file drops as calls the shell makes
// into the page.
import type { DropEvent, FileFilter, HostTransport, UpdateOffer } from './transport';

const IPC = 'ipc://localhost/';
const ASSET = 'asset://localhost/';

type ProgressHook = (id: string, message: unknown) => void;
type DropHook = (event: DropEvent) => void;
type LeaveHook = () => Promise<void>;

interface HostHooks {
  /** Set by the shell before any script runs: the loopback address that serves library files
   * to the media player as well (WebKitGTK plays video only from http(s) and blob: addresses). */
  __vansigAssetBase?: string;
  __vansigProgress?: ProgressHook;
  __vansigDrop?: DropHook;
  /** Called by the shell when the window is asked to close; it closes once this settles. */
  __vansigLeave?: LeaveHook;
}

// A header value the host would not read (anything but tab and printable ASCII) is left out, so
// the host answers "missing <name>" as it does for a header that is absent. fetch itself would
// throw for some of them instead.
export function plainHeaders(headers: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(headers)) {
    if (/^[\t\x20-\x7e]*$/.test(value)) out[name] = value;
  }
  return out;
}

export async function failureOf(response: Response): Promise<Error> {
  const sentence = await response.text().catch(() => '');
  return new Error(sentence || `The program did not answer (${response.status}).`);
}

export function createAppTransport(scope: Window & HostHooks = window as Window & HostHooks,
  send: typeof fetch = (...a) => fetch(...a)): HostTransport {
  const progress = new Map<string, (message: unknown) => void>();
  const dropHandlers = new Set<(event: DropEvent) => void>();
  const leaveHandlers = new Set<() => Promise<void>>();
  let nextChannel = 0;
  scope.__vansigProgress = (id, message) => progress.get(id)?.(message);
  scope.__vansigDrop = (event) => { for (const h of [...dropHandlers]) h(event); };
  scope.__vansigLeave = async () => {
    await Promise.allSettled([...leaveHandlers].map((h) => h()));
  };

  async function post(command: string, body: BodyInit, headers: Record<string, string>): Promise<Response> {
    const response = await send(IPC + command, { method: 'POST', body, headers });
    if (!response.ok) throw await failureOf(response);
    return response;
  }

  async function call(command: string, args: Record<string, unknown> = {},
    onProgress?: (message: unknown) => void): Promise<unknown> {
    let channel: string | undefined;
    if (onProgress) {
      channel = `p${++nextChannel}`;
      progress.set(channel, onProgress);
      args = { ...args, progress: channel };
    }
    try {
      const response = await post(command, JSON.stringify(args), { 'content-type': 'application/json' });
      return await response.json();
    } finally {
      // The shell delivers every message of a call before its answer.
      if (channel) progress.delete(channel);
    }
  }

  return {
    call,
    ...rawAndByteCalls(post),
    assetUrl(fullPath) {
      return (scope.__vansigAssetBase ?? ASSET) + encodeURIComponent(fullPath);
    },
    ...shellFacilities(call),
    onDrop(handler) {
      dropHandlers.add(handler);
      return () => { dropHandlers.delete(handler); };
    },
    onLeaving(handler) {
      leaveHandlers.add(handler);
      return () => { leaveHandlers.delete(handler); };
    },
  };
}

type Poster = (command: string, body: BodyInit, headers: Record<string, string>) => Promise<Response>;

/** The calls that send raw bytes or take bytes back, the same over any channel that posts commands. */
export function rawAndByteCalls(post: Poster): Pick<HostTransport, 'callRaw' | 'callBytes'> {
  return {
    async callRaw(command, body, headers) {
      // Bytes go as a typed array: a Blob or File body crashes the web view's host side.
      const response = await post(command, body as Uint8Array<ArrayBuffer>,
        { ...plainHeaders(headers), 'x-body': 'raw', 'content-type': 'application/octet-stream' });
      return response.json();
    },
    async callBytes(command, args) {
      const response = await post(command, JSON.stringify(args), { 'content-type': 'application/json' });
      return new Uint8Array(await response.arrayBuffer());
    },
  };
}

type Caller = HostTransport['call'];

/** The desktop's facilities, answered by the shell over the command channel (names "shell_..."). */
export function shellFacilities(call: Caller): Pick<HostTransport, 'openFiles' | 'openFolder' | 'openUrl' | 'notify' | 'checkUpdate'> {
  return {
    async openFiles(options: { title: string; multiple: boolean; filters: FileFilter[] }) {
      return (await call('shell_open_files', { ...options })) as string[];
    },
    async openFolder(title) {
      return (await call('shell_open_folder', { title })) as string | null;
    },
    async openUrl(address) {
      await call('shell_open_url', { url: address });
    },
    async notify(title, text) {
      await call('shell_notify', { title, text });
    },
    async checkUpdate(): Promise<UpdateOffer | null> {
      try {
        const offer = (await call('shell_check_update')) as { version: string; notes?: string } | null;
        if (!offer) return null;
        return {
          version: offer.version,
          notes: offer.notes ?? '',
          install: async (onFraction) => {
            await call('shell_install_update', {}, (m) => onFraction(Number((m as { fraction?: number }).fraction ?? 0)));
          },
        };
      } catch {
        return null;
      }
    },
  };
}
