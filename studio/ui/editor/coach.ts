// The coach line under the editor's top bar: the first of its rules that holds says what to do next.
import { showChecks } from '../../model/checks';
import { hasUnpublishedChanges } from '../../model/document';
import type { LibraryEntry, Show } from '../../model/types';
import type { Unplayed } from '../../publish/cloud/played';
import { quoted } from '../../publish/cloud/status';

export type CoachTone = 'tip' | 'bad' | 'warn' | 'ok';
export type CoachIcon = 'hand' | 'warn' | 'check';

export type CoachButton =
  | { label: string; kind: 'select'; slideId: string }
  | { label: string; kind: 'publish' };

export interface Coach {
  tone: CoachTone;
  icon: CoachIcon;
  text: string;
  button: CoachButton | null;
}

const tip = (text: string, button: CoachButton | null = null): Coach => ({ tone: 'tip', icon: 'hand', text, button });

/** `unplayed`: slides whose rule never matched on a screen that had the show all week. */
export function coachLine(show: Show, library: Record<string, LibraryEntry>, selectedSlideId: string | null, unplayed: readonly Unplayed[] = []): Coach {
  if (show.slides.length === 0) {
    return tip('Start here: add your own pictures or videos, or a ready-made slide. Both are on the left.');
  }
  const findings = showChecks(show, library);
  const stop = findings.find((f) => f.level === 'stop');
  if (stop) {
    const button: CoachButton | null = stop.id === selectedSlideId ? null : { label: 'Show me', kind: 'select', slideId: stop.id };
    return { tone: 'bad', icon: 'warn', text: stop.text, button };
  }
  const reminders = findings.filter((f) => f.level === 'look');
  const withWords = new Set(reminders.filter((f) => f.kind === 'words').map((f) => f.id)).size;
  const own = reminders.find((f) => f.id === selectedSlideId);
  if (own?.kind === 'words') {
    const more = withWords > 1 ? ` ${withWords} slides still have example words.` : '';
    return tip('Click our example words on this slide and type your own.' + more);
  }
  if (own?.kind === 'picture') return tip('This slide has an empty picture box. Press \u201CChoose your picture\u201D on the right.');
  if (own?.kind === 'code') return tip('The square code on this slide still leads to our example. Type your own link on the right.');
  const first = reminders[0];
  if (first) {
    if (first.kind === 'words' && withWords > 1) {
      return tip(`${withWords} slides still have our example words.`, { label: 'Go to the first one', kind: 'select', slideId: first.id });
    }
    return tip(first.text, { label: `Go to slide ${first.slide + 1}`, kind: 'select', slideId: first.id });
  }
  const never = unplayed.find((u) => u.slideId === selectedSlideId) ?? unplayed[0];
  if (never) {
    const where = `has not played on ${quoted(never.screen)} in the last 7 days: its rule never matched.`;
    if (never.slideId === selectedSlideId) return tip(`This slide ${where}`);
    return tip(`Slide ${never.index + 1} ${where}`, { label: `Go to slide ${never.index + 1}`, kind: 'select', slideId: never.slideId });
  }
  if (show.published && hasUnpublishedChanges(show)) {
    return { tone: 'warn', icon: 'warn', text: 'You changed this show. Your screen still plays the old one.', button: { label: 'Update my screen', kind: 'publish' } };
  }
  if (show.published) {
    return { tone: 'ok', icon: 'check', text: 'This show is on your screen. Change anything you like, then press \u201CUpdate my screen\u201D.', button: null };
  }
  return { tone: 'ok', icon: 'check', text: 'Your show is ready. Press \u201CWatch it\u201D to check it, then \u201CPut it on my screen\u201D.', button: null };
}
