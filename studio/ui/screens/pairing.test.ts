import { describe, expect, it, vi } from 'vitest';
import { CloudError } from '../../publish/cloud/errors';
import type { CloudScreen } from '../../publish/cloud/types';
import { HAS_SHOW_TEXT } from '../../publish/connect_card';
import { claimError, CODE_NOT_FOUND, pairByCard } from './pairing';

const screen = { id: 's1', name: 'Window', sync_url: 'https://cloud.example/api/v1/player/join/tok' } as CloudScreen;

function deps(opts: { holds?: boolean; workspaceFails?: boolean } = {}) {
  const written: Array<{ drive: string; settings: string; replace: boolean }> = [];
  let holds = opts.holds ?? false;
  return {
    written,
    create: vi.fn(async (name: string) => ({ ...screen, name })),
    workspace: vi.fn(async () => {
      if (opts.workspaceFails) throw new CloudError('offline', 'offline');
      return { poll_minutes: 5 };
    }),
    bridge: {
      cardLink: vi.fn(async (drive: string, settings: string, replace = false) => {
        if (holds && !replace) throw new Error('Error: HAS_SHOW');
        holds = false;
        written.push({ drive, settings, replace });
        return { files: 1, bytes: settings.length, folder: drive };
      }),
    },
  };
}

describe('pairing by connect card', () => {
  it('writes the sync address and the service poll minutes, naming an unnamed screen', async () => {
    const d = deps();
    const out = await pairByCard(d, '  ', 'E:', null, false);
    expect(out.ok).toBe(true);
    expect(d.create).toHaveBeenCalledWith('My screen');
    expect(JSON.parse(d.written[0].settings)).toEqual({ sync_url: screen.sync_url, sync_minutes: 5 });
  });

  it('writes two minutes when the workspace cannot be read', async () => {
    const d = deps({ workspaceFails: true });
    await pairByCard(d, 'Window', 'E:', null, false);
    expect(JSON.parse(d.written[0].settings).sync_minutes).toBe(2);
  });

  it('asks before a card with a show, and the second try makes no second screen', async () => {
    const d = deps({ holds: true });
    const first = await pairByCard(d, 'Window', 'E:', null, false);
    expect(first).toMatchObject({ ok: false, holdsShow: true, message: HAS_SHOW_TEXT });
    expect(d.written).toEqual([]);
    const second = await pairByCard(d, 'Window', 'E:', first.screen, true);
    expect(second.ok).toBe(true);
    expect(d.create).toHaveBeenCalledTimes(1);
    expect(d.written[0].replace).toBe(true);
  });

  it('keeps a failed create from writing anything', async () => {
    const d = deps();
    d.create.mockRejectedValueOnce(new CloudError('You can connect up to 10 screens.', 'screen_limit', 403));
    const out = await pairByCard(d, 'Window', 'E:', null, false);
    expect(out).toEqual({ ok: false, screen: null, holdsShow: false, message: 'You can connect up to 10 screens.' });
    expect(d.bridge.cardLink).not.toHaveBeenCalled();
  });
});

it('words a code no screen shows in plain terms, and other failures by their message', () => {
  expect(claimError(new CloudError('x', 'code_not_found', 404))).toBe(CODE_NOT_FOUND);
  expect(claimError(new CloudError('Too many tries.', 'too_many_tries', 429))).toBe('Too many tries.');
});
