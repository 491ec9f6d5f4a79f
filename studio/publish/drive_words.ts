// How the publish dialog names drives and describes them. No DOM here.
import type { DriveRecord } from '../bridge/records';

const quoted = (name: string) => `\u201C${name}\u201D`;

/** "SD CARD (E:)", "Card or stick (E:)", "Disk (D:)". */
export function driveName(drive: Pick<DriveRecord, 'label' | 'letter' | 'removable'>): string {
  const name = drive.label || (drive.removable ? 'Card or stick' : 'Disk');
  return `${name} (${drive.letter})`;
}

export function roomLine(drive: Pick<DriveRecord, 'free' | 'removable'>): string {
  const inside = drive.removable ? '' : 'This looks like a disk inside the computer, not a card or stick. ';
  const room =
    drive.free > 2_000_000_000
      ? 'Plenty of room for a show'
      : drive.free > 250_000_000
        ? 'Some room left: enough for pictures, perhaps not for long videos'
        : 'Almost full';
  return inside + room;
}

/** The yellow line of a drive that already holds something, or null. */
export function holdsLine(drive: Pick<DriveRecord, 'show'>): string | null {
  const held = drive.show;
  if (!held) return null;
  if (held.link_only) return 'It holds a connect card for a screen. That stays.';
  return `It holds ${held.name ? quoted(held.name) : 'an older show'} now. The new show takes its place.`;
}

/** File systems that many screens cannot read. */
export function unusualFileSystem(fs: string): boolean {
  return /ntfs|refs|udf/i.test(fs);
}

export function copyButtonLabel(drive: Pick<DriveRecord, 'label' | 'letter' | 'removable'> | null, unsure: boolean): string {
  if (unsure) return 'Copy it with our example words';
  if (!drive) return 'Copy the show onto it';
  if (drive.label) return `Copy the show onto ${drive.label.slice(0, 22)} (${drive.letter})`;
  return `Copy the show onto this ${drive.removable ? 'card or stick' : 'disk'} (${drive.letter})`;
}

/** The drives the card pane lists: removable ones and the one asked for, or every drive. */
export function shownDrives(all: readonly DriveRecord[], wanted: string | undefined, showEvery: boolean): DriveRecord[] {
  const same = (a: string, b: string | undefined) => !!b && a.toUpperCase() === b.toUpperCase();
  return showEvery ? [...all] : all.filter((d) => d.removable || same(d.letter, wanted));
}

/** Keeps the selection while it is shown; else the first removable drive shown, or none. */
export function keptSelection(shown: readonly DriveRecord[], selected: string | null): string | null {
  if (selected && shown.some((d) => d.letter.toUpperCase() === selected.toUpperCase())) return selected;
  return shown.find((d) => d.removable)?.letter ?? null;
}
