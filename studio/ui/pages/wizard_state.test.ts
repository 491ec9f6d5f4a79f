import { describe, expect, it } from 'vitest';
import { defaultPrefs } from '../../model/document';
import { previewCaption, startWizard, tooSoon, wizardSize } from './wizard_state';

describe('new-show wizard answers', () => {
  it('starts from the remembered size, trade and theme, else tall, other and ink', () => {
    expect(startWizard(defaultPrefs(), 0)).toMatchObject({ step: 1, tall: true, small: false, trade: 'other', theme: 'ink', name: '' });
    const remembered = startWizard({ ...defaultPrefs(), lastSize: 'l800', lastTrade: 'food', lastTheme: 'ocean' }, 0);
    expect(remembered).toMatchObject({ tall: false, small: true, trade: 'food', theme: 'ocean' });
    expect(wizardSize(remembered)).toMatchObject({ w: 1280, h: 800 });
  });

  it('ignores a press within 350 ms of a step change', () => {
    const s = { ...startWizard(defaultPrefs(), 0), stepAt: 1000 };
    expect(tooSoon(s, 1349)).toBe(true);
    expect(tooSoon(s, 1350)).toBe(false);
  });

  it('captions the preview by the chosen shape', () => {
    expect(previewCaption({ tall: true, small: false, shapeChosen: false })).toBe('An example');
    expect(previewCaption({ tall: true, small: false, shapeChosen: true })).toBe('A tall screen');
    expect(previewCaption({ tall: false, small: true, shapeChosen: true })).toBe('A wide screen, small');
  });
});
