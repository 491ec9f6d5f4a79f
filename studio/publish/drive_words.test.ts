import { describe, expect, it } from 'vitest';
import type { DriveRecord } from '../bridge/records';
import { copyButtonLabel, driveName, holdsLine, keptSelection, roomLine, shownDrives, unusualFileSystem } from './drive_words';

const drive = (over: Partial<DriveRecord>): DriveRecord => ({
  letter: 'E:', label: '', fs: 'exFAT', total: 0, free: 0, removable: true, serial: 1, show: null, ...over,
});

describe('drive wording', () => {
  it.each([
    [drive({ label: 'SD CARD' }), 'SD CARD (E:)'],
    [drive({}), 'Card or stick (E:)'],
    [drive({ letter: 'D:', removable: false }), 'Disk (D:)'],
  ])('names %#', (d, name) => expect(driveName(d)).toBe(name));

  it.each([
    [2_000_000_001, true, 'Plenty of room for a show'],
    [2_000_000_000, true, 'Some room left: enough for pictures, perhaps not for long videos'],
    [250_000_000, true, 'Almost full'],
    [9e12, false, 'This looks like a disk inside the computer, not a card or stick. Plenty of room for a show'],
  ])('says the room of %d free bytes', (free, removable, line) => expect(roomLine({ free, removable })).toBe(line));

  it('says what a card holds', () => {
    expect(holdsLine(drive({}))).toBeNull();
    expect(holdsLine(drive({ show: { name: '', files: 0, at: 0, link_only: true } }))).toBe('It holds a connect card for a screen. That stays.');
    expect(holdsLine(drive({ show: { name: 'Lunch', files: 3, at: 0, link_only: false } }))).toBe('It holds \u201CLunch\u201D now. The new show takes its place.');
    expect(holdsLine(drive({ show: { name: '', files: 3, at: 0, link_only: false } }))).toBe('It holds an older show now. The new show takes its place.');
  });

  it.each([
    ['NTFS', true], ['fuseblk ntfs-3g', true], ['ReFS', true], ['udf', true], ['exfat', false], ['vfat', false],
  ])('warns of %s: %s', (fs, warn) => expect(unusualFileSystem(fs)).toBe(warn));

  it.each([
    [drive({ label: 'A very long label of a stick' }), false, 'Copy the show onto A very long label of a (E:)'],
    [drive({}), false, 'Copy the show onto this card or stick (E:)'],
    [drive({ removable: false, letter: 'C:' }), false, 'Copy the show onto this disk (C:)'],
    [null, false, 'Copy the show onto it'],
    [drive({ label: 'X' }), true, 'Copy it with our example words'],
  ])('labels the copy button %#', (d, unsure, label) => expect(copyButtonLabel(d, unsure)).toBe(label));

  it('lists cards and the drive asked for, and keeps a shown selection', () => {
    const all = [drive({ letter: 'C:', removable: false }), drive({ letter: 'E:' }), drive({ letter: 'F:' })];
    expect(shownDrives(all, undefined, false).map((d) => d.letter)).toEqual(['E:', 'F:']);
    expect(shownDrives(all, 'c:', false).map((d) => d.letter)).toEqual(['C:', 'E:', 'F:']);
    expect(shownDrives(all, undefined, true)).toHaveLength(3);
    const cards = shownDrives(all, undefined, false);
    expect(keptSelection(cards, 'F:')).toBe('F:');
    expect(keptSelection(cards, 'C:')).toBe('E:');
    expect(keptSelection([all[0]], null)).toBeNull();
  });
});
