import { describe, expect, it } from 'vitest';
import { builtAt, readSettings, slideItems } from './show';

describe('reading a package', () => {
  it('plays slide files in name order for the seconds their names carry, videos to their end', () => {
    const settings = readSettings({ seconds: 12, rules: { '010-b.mp4': { days: 'sat,mon' } } });
    const items = slideItems(['010-b.mp4', 'README.txt', '002-menu_7.5s.jpg', 'settings.json', '001-a_10s.jpg', '003-plain.jpg', '.hidden.jpg'], settings);
    expect(items.map((i) => [i.file, i.kind, i.durationMs])).toEqual([
      ['001-a_10s.jpg', 'image', 10_000],
      ['002-menu_7.5s.jpg', 'image', 7_500],
      ['003-plain.jpg', 'image', 12_000],
      ['010-b.mp4', 'video', 0],
    ]);
    expect(items[3].rule).toEqual({ days: ['mon', 'sat'] });
  });

  it('reads a damaged manifest as the studio\u2019s defaults rather than failing', () => {
    const s = readSettings({ seconds: 'x', fit: 'stretch', transition_ms: -5, sound: 'yes', rotate_content: 450, schedule: { on: '7', off: '22:00' }, pin: '12a', rules: { 'a.jpg': { from: 9 } } });
    expect(s).toMatchObject({ seconds: 10, fit: 'contain', transitionMs: 0, sound: false, rotate: 90, schedule: null, pin: null, rules: {} });
    expect(readSettings(null)).toMatchObject({ seconds: 10, transitionMs: 600, rotate: 0, version: '' });
    expect(readSettings({ rotate_content: 270, fit: 'cover', pin: '4321', schedule: { on: '07:00', off: '22:00' } })).toMatchObject({ rotate: 270, fit: 'cover', pin: '4321', schedule: { on: '07:00', off: '22:00' } });
  });

  it('knows when a package was made from its version stamp', () => {
    expect(builtAt('20261212-081530-0a3f')).toBe(new Date(2026, 11, 12, 8, 15, 30).getTime());
    expect(builtAt('20261332-081530-0a3f')).toBeNull();
    expect(builtAt('')).toBeNull();
  });
});
