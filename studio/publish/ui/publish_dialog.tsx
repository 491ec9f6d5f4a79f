import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { cachedPublishPicture, prepare, publishPicture } from '../../design/render';
import { showChecks } from '../../model/checks';
import { showDuration } from '../../model/document';
import type { Modal } from '../../model/types';
import { count, longDuration } from '../../model/wording';
import { Button } from '../../ui/controls/button';
import { DialogFrame } from '../../ui/controls/dialog_frame';
import { useStudio } from '../../ui/shell/context';
import type { DialogProps } from '../../ui/shell/registry';
import { PublishSession } from '../session';
import { cloudWay, startingWay, type WayId } from '../ways';
import { KEEP_OPEN_NOTE } from '../cloud/job';
import { screenList, subscribeScreens } from '../cloud/screen_list';
import { allArrived } from '../cloud/words';
import { CardPane } from './card_pane';
import { CloudDone } from './cloud_done';
import { StopBox } from './findings';
import { CardDone, FolderDone } from './results';
import { StepList } from './steps';
import { WayChooser } from './way_chooser';

export interface PublishModal extends Modal {
  type: 'publish';
  showId: string;
  via?: 'card' | 'cloud';
  drive?: string;
  screenIds?: string[];
  auto?: boolean;
  /** A screen just connected through "Connect a screen", to be ticked on return. */
  chooseScreen?: string;
}

const quoted = (name: string) => `\u201C${name}\u201D`;

export function PublishDialog({ modal, close }: DialogProps<PublishModal>) {
  const { store, bridge } = useStudio();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const session = useRef<PublishSession | null>(null);
  session.current ??= new PublishSession({ bridge, store, showId: modal.showId, picture: publishPicture, made: cachedPublishPicture, prepare }, () => redraw(1));
  const s = session.current;
  const doc = store.getState();
  const [way, setWay] = useState<WayId | null>(() => startingWay(modal.via, doc.prefs.lastVia));
  const hasChoice = cloudWay() !== null;
  const [chooserShown, setChooserShown] = useState(() => {
    if (!hasChoice) return false;
    const targeted = (modal.via === 'cloud' && (modal.screenIds?.length ?? 0) > 0) || (modal.via === 'card' && !!modal.drive);
    return !targeted;
  });
  // A drawing after the dialog is gone changes nothing.
  useEffect(() => () => void (s.changed = () => {}), [s]);
  // The package is built while the user chooses, from the frame after the dialog's first one.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(() => s.buildAhead(), 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      void s.close();
    };
  }, [s]);
  // The cloud result's title follows the screens as they report.
  useEffect(() => subscribeScreens(() => redraw(1)), []);

  const show = doc.shows.find((x) => x.id === modal.showId);
  // A show deleted meanwhile (or never there) closes the dialog rather than leave an empty one.
  useEffect(() => {
    if (!show && s.phase !== 'work') close();
  }, [show]);
  // A show sent the same way as last time goes at once when nothing needs a look.
  useEffect(() => {
    if (!show || !modal.auto || !modal.screenIds?.length || cloudWay() === null) return;
    if (showChecks(show, doc.library).length === 0) void s.cloud([...modal.screenIds]);
  }, []);
  if (!show) return null;
  const findings = showChecks(show, doc.library);
  const goToSlide = (slideId: string) =>
    store.setUi({ modal: null, view: 'editor', showId: show.id, slideId, elId: null, hotEl: null });
  const chooseWay = (w: WayId) => setWay(w);

  const name = show.name || 'My show';
  const result = s.result;
  const arrived = result?.kind === 'cloud' && allArrived(result.sent, screenList.list, result.version);
  const title =
    s.phase === 'done' && result?.kind === 'card' ? 'Ready to take to your screen'
    : s.phase === 'done' && result?.kind === 'folder' ? 'Saved'
    : s.phase === 'done' && result?.kind === 'cloud' ? (arrived ? 'It is on your screen' : 'On its way')
    : `Put ${quoted(name)} on your screen`;
  const subtitle =
    s.phase === 'choose'
      ? `${count(show.slides.length, 'slide')} \u00B7 plays for ${longDuration(showDuration(show, doc.library))}, then starts again`
      : undefined;
  const working = s.phase === 'work';
  const Cloud = cloudWay();
  const paneProps = {
    show,
    session: s,
    findings,
    goToSlide,
    showChooser: hasChoice && !chooserShown ? () => setChooserShown(true) : null,
    screenIds: modal.screenIds,
    chooseScreen: modal.chooseScreen,
  };

  let body;
  let footer = null;
  if (s.phase === 'choose') {
    body = (
      <>
        <StopBox findings={findings} goToSlide={goToSlide} />
        {chooserShown ? <WayChooser way={way} choose={chooseWay} firstTime={!doc.workspace} /> : null}
        {way === 'card' ? <CardPane key={`card-${chooserShown}`} {...paneProps} wanted={modal.drive} /> : null}
        {way === 'cloud' && Cloud ? <Cloud {...paneProps} /> : null}
      </>
    );
  } else if (s.phase === 'work') {
    body = (
      <>
        <StepList steps={s.steps} working />
        {s.kind === 'card' ? <p class="pub-note pub-note-warn">Leave the card or stick in the computer until this finishes.</p> : null}
        {s.kind === 'cloud' ? <p class="pub-note pub-note-warn">{KEEP_OPEN_NOTE}</p> : null}
      </>
    );
    if (s.kind === 'cloud') footer = <Button icon="x" onClick={() => s.stop()}>Stop</Button>;
  } else if (s.phase === 'error') {
    body = (
      <>
        <StepList steps={s.steps} working={false} />
        <p class="pub-note pub-note-bad" role="alert">
          <strong>That did not work.</strong>
          <br />
          {s.error}
        </p>
      </>
    );
    footer = (
      <>
        <Button onClick={close}>Close</Button>
        <Button kind="primary" size="big" icon="refresh" onClick={() => s.tryAgain()}>Try again</Button>
      </>
    );
  } else {
    body =
      result?.kind === 'card' ? <CardDone result={result} session={s} />
      : result?.kind === 'folder' ? <FolderDone result={result} />
      : result?.kind === 'cloud' ? <CloudDone result={result} />
      : null;
    footer = <Button kind="primary" onClick={close}>{result?.kind === 'cloud' && !arrived ? 'Close' : 'Done'}</Button>;
  }

  return (
    <DialogFrame
      title={title}
      subtitle={subtitle}
      wide
      tall={!(s.phase === 'choose' && way === null)}
      closable={!working}
      onClose={close}
      footer={footer}
    >
      <div class={`pub pub-${s.phase}`} aria-live={working ? 'polite' : undefined}>{body}</div>
    </DialogFrame>
  );
}
