// VANSIG_STUDIO_OFFSCREEN, even when empty, puts the main window at (-20000, -20000).
import { execFileSync } from 'node:child_process';
import { expect, test } from 'vitest';
import { startApp } from './harness';

test('an empty VANSIG_STUDIO_OFFSCREEN moves the window off the screen, still shown', async () => {
  const app = await startApp({ env: { VANSIG_STUDIO_OFFSCREEN: '' } });
  try {
    const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantor Redavez Studio$'], { encoding: 'utf8' })
      .trim().split('\n').filter(Boolean);
    expect(ids.length).toBeGreaterThan(0);
    const geometry = execFileSync('xdotool', ['getwindowgeometry', ids[0]], { encoding: 'utf8' });
    expect(geometry).toMatch(/Position: -20000,-20000/);
    expect(geometry).toMatch(/Geometry: 1360x860/);
    expect(await app.browser.getTitle()).toBe('Vantor Redavez Studio');
  } finally {
    await app.stop();
  }
});
