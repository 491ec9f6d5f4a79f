// The new-show wizard's answers and its guard against a double click landing on the next step.
import { screenSizeById, screenSizeFor } from '../../model/document';
import type { Prefs } from '../../model/types';

export const STEP_GUARD_MS = 350;

export interface WizardState {
  step: 1 | 2 | 3;
  tall: boolean;
  small: boolean;
  trade: string;
  theme: string;
  name: string;
  shapeChosen: boolean;
  tradeChosen: boolean;
  stepAt: number;
}

export function startWizard(prefs: Prefs, now: number): WizardState {
  const size = screenSizeById(prefs.lastSize);
  return {
    step: 1,
    tall: size.tall,
    small: size.small,
    trade: prefs.lastTrade || 'other',
    theme: prefs.lastTheme || 'ink',
    name: '',
    shapeChosen: false,
    tradeChosen: false,
    stepAt: now,
  };
}

/** A press this soon after a step change belongs to the double click that made the change. */
export function tooSoon(state: WizardState, now: number): boolean {
  return now - state.stepAt < STEP_GUARD_MS;
}

export function wizardSize(state: Pick<WizardState, 'tall' | 'small'>) {
  return screenSizeFor(state.tall, state.small);
}

export function previewCaption(state: Pick<WizardState, 'tall' | 'small' | 'shapeChosen'>): string {
  if (!state.shapeChosen) return 'An example';
  return (state.tall ? 'A tall screen' : 'A wide screen') + (state.small ? ', small' : '');
}
