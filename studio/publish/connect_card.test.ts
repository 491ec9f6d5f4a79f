import { describe, expect, it } from 'vitest';
import { createFallbackBridge, mockRecord } from '../bridge/fallback';
import { connectSettings, writeConnectCard } from './connect_card';

describe('connect card', () => {
  it('writes the sync address with the workspace poll, two minutes when it cannot be read', () => {
    expect(connectSettings('https://sync.example/s/abc', 5)).toBe('{\n  "sync_url": "https://sync.example/s/abc",\n  "sync_minutes": 5\n}');
    expect(JSON.parse(connectSettings('u', null)).sync_minutes).toBe(2);
  });

  it('asks before moving a show aside, and writes over a connect card without asking', async () => {
    const bridge = createFallbackBridge({ storage: () => null });
    const drive = mockRecord().drives[0];
    drive.show = { name: 'Lunch', files: 3, at: 0, link_only: false };
    expect(await writeConnectCard(bridge, drive.letter, '{}')).toEqual({ ok: false, holdsShow: true });
    expect(await writeConnectCard(bridge, drive.letter, '{}', true)).toMatchObject({ ok: true });
    expect(await writeConnectCard(bridge, drive.letter, '{}')).toMatchObject({ ok: true });
    expect(await writeConnectCard(bridge, 'Z:', '{}')).toMatchObject({ ok: false, holdsShow: false, message: expect.stringContaining('no longer there') });
  });
});
