import { useEffect, useMemo, useState } from 'preact/hooks';
import type { DriveRecord } from '../../bridge/records';
import { Button } from '../../ui/controls/button';
import { Disclosure } from '../../ui/controls/disclosure';
import { Icon } from '../../ui/controls/icon';
import { useStudio } from '../../ui/shell/context';
import { copyButtonLabel, driveName, holdsLine, keptSelection, roomLine, shownDrives, unusualFileSystem } from '../drive_words';
import type { WayPaneProps } from '../ways';
import { ReminderBox, stops, unsureSlides } from './findings';

export const DRIVE_POLL_MS = 1500;

/** The drive list, asked at once and then every 1.5 seconds while the pane is shown; null until the first answer. */
function useDrives(): DriveRecord[] | null {
  const { bridge } = useStudio();
  const [drives, setDrives] = useState<DriveRecord[] | null>(null);
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = async () => {
      const list = await bridge.drives().catch(() => [] as DriveRecord[]);
      if (!live) return;
      setDrives(list);
      timer = setTimeout(ask, DRIVE_POLL_MS);
    };
    void ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [bridge]);
  return drives;
}

export function CardPane({ session, findings, goToSlide, showChooser, wanted }: WayPaneProps & { wanted?: string }) {
  const drives = useDrives();
  const [showEvery, setShowEvery] = useState(false);
  const [selected, setSelected] = useState<string | null>(wanted ?? null);
  const [whole, setWhole] = useState(false);
  const shown = useMemo(() => shownDrives(drives ?? [], wanted, showEvery), [drives, wanted, showEvery]);
  // Until the first answer the record's drive stays chosen.
  const chosenLetter = drives === null ? selected : keptSelection(shown, selected);
  useEffect(() => {
    if (drives !== null && chosenLetter !== selected) setSelected(chosenLetter);
  }, [drives, chosenLetter, selected]);
  const chosen = shown.find((d) => d.letter === chosenLetter) ?? null;
  const stopped = stops(findings).length > 0;
  const unsure = unsureSlides(findings) > 0;
  const hasFixed = (drives ?? []).some((d) => !d.removable);

  return (
    <div class="pub-pane">
      <ReminderBox findings={findings} goToSlide={goToSlide} whole={whole} setWhole={setWhole} place="top" />
      {shown.length === 0 ? (
        <div class="pub-no-drive">
          <Icon name="stick" size={64} />
          <h3>{drives === null ? 'Looking for a card or stick...' : 'Plug a memory card or USB stick into this computer'}</h3>
          <p>It shows up here by itself after a few seconds. Your other files on it stay as they are.</p>
        </div>
      ) : (
        <div class="pub-drives" role="radiogroup" aria-label="Cards and sticks">
          {shown.map((d) => {
            const on = d.letter === chosenLetter;
            const holds = holdsLine(d);
            return (
              <button type="button" role="radio" aria-checked={on ? 'true' : 'false'} class={on ? 'pub-drive on' : 'pub-drive'} key={d.letter} onClick={() => setSelected(d.letter)}>
                <Icon name="stick" size={24} />
                <span class="pub-drive-text">
                  <strong>{driveName(d)}</strong>
                  <span>{roomLine(d)}</span>
                  {holds ? <span class="pub-drive-holds">{holds}</span> : null}
                </span>
                <span class="pub-drive-mark" aria-hidden="true">{on ? <Icon name="check" size={18} /> : null}</span>
              </button>
            );
          })}
        </div>
      )}
      {chosen && unusualFileSystem(chosen.fs) ? (
        <p class="pub-note pub-note-warn">
          Many screens cannot read this one. If your screen does not start the show from it, use a different card or stick: a new one from the store works as it comes.
        </p>
      ) : null}
      <ReminderBox findings={findings} goToSlide={goToSlide} whole={whole} setWhole={setWhole} place="bottom" />
      <Disclosure label="More options">
        <ul class="pub-more">
          {showChooser ? (
            <li><button type="button" class="pub-link" onClick={showChooser}>Send it over the internet instead</button></li>
          ) : null}
          <li>
            <button type="button" class="pub-link" disabled={stopped} onClick={() => void session.folder()}>
              Save the show as a folder on this computer (to copy onto a card yourself later)
            </button>
          </li>
          {hasFixed ? (
            <li>
              <button type="button" class="pub-link" onClick={() => setShowEvery(!showEvery)}>
                {showEvery ? 'Show only cards and sticks' : 'My card or stick is not shown'}
              </button>
            </li>
          ) : null}
        </ul>
      </Disclosure>
      <div class="pub-go">
        <Button size="big" icon="stick" kind={unsure ? 'plain' : 'primary'} disabled={!chosen || stopped} onClick={() => chosen && void session.card(chosen)}>
          {copyButtonLabel(chosen, unsure)}
        </Button>
      </div>
    </div>
  );
}
