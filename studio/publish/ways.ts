// The ways a show can leave by. The card way (with its folder option) is always there; the way over
// the internet joins here when its pane registers, and the chooser is shown only when there is a choice.
import type { ComponentType } from 'preact';
import type { Finding, Show } from '../model/types';
import type { PublishSession } from './session';

export type WayId = 'card' | 'cloud';

export interface WayPaneProps {
  show: Show;
  session: PublishSession;
  findings: Finding[];
  /** Opens the editor on a slide and closes the dialog. */
  goToSlide: (slideId: string) => void;
  /** Shows the way chooser when it is hidden; null when it is shown or there is no choice. */
  showChooser: (() => void) | null;
  /** The screens the dialog was opened for (the cloud way). */
  screenIds?: string[];
  /** A screen just connected from this dialog, to be ticked (the cloud way). */
  chooseScreen?: string;
}

let cloudPane: ComponentType<WayPaneProps> | null = null;

export function registerCloudWay(pane: ComponentType<WayPaneProps>): void {
  cloudPane = pane;
}

export function cloudWay(): ComponentType<WayPaneProps> | null {
  return cloudPane;
}

/** The way the dialog starts on: the record's, else the last one used, when it is offered. */
export function startingWay(via: unknown, lastVia: unknown): WayId | null {
  const offered = (w: unknown): w is WayId => w === 'card' || (w === 'cloud' && cloudPane !== null);
  if (offered(via)) return via;
  if (offered(lastVia)) return lastVia;
  return cloudPane === null ? 'card' : null;
}
