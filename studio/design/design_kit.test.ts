import { describe, expect, it } from 'vitest';
import { createOperations } from '../model/operations';
import { createStore } from '../model/store';
import { designKitWith } from './design_kit';
import { showChecks } from '../model/checks';
import { FakeHost, ManualClock } from '../model/test-fakes';
import type { DesignSlide, TextElement } from '../model/types';

describe('operations with the real starter designs', () => {
  function setup() {
    const store = createStore({ host: new FakeHost(), clock: new ManualClock() });
    const ops = createOperations({ store, kit: designKitWith((el) => el.size ?? 64) });
    return { store, ops };
  }

  it('starts a food show with its four designs, whose example words and codes the checks find', () => {
    const { ops, store } = setup();
    const show = ops.newShow({ trade: 'food', theme: 'forest', starter: true });
    expect(show.slides.map((s) => (s as DesignSlide).doc.template)).toEqual(['menu', 'special', 'hours', 'wifi']);
    expect(show.slides.every((s) => (s as DesignSlide).doc.theme === 'forest')).toBe(true);
    const kinds = showChecks(show, store.getState().library).map((f) => `${f.slide}:${f.kind}`);
    expect(kinds).toContain('0:words');
    expect(kinds).toContain('1:picture');
    expect(kinds).toContain('3:code');
  });

  it('recolours with the show theme and leaves a slide with its own theme', () => {
    const { ops, store } = setup();
    ops.newShow({ theme: 'ink', starter: true });
    const [first, second] = store.currentShow()!.slides;
    ops.changeSlideTheme(second.id, 'sun');
    ops.changeShowTheme('ocean');
    const [a, b] = store.currentShow()!.slides as DesignSlide[];
    expect(a.id).toBe(first.id);
    expect(a.doc.theme).toBe('ocean');
    expect(a.doc.bg).toEqual({ type: 'color', color: '#0B2545' });
    expect(b.doc.theme).toBe('sun');
    expect((b.doc.els.find((e) => e.type === 'text') as TextElement).color).not.toBe('#F3F7FB');
  });
});
