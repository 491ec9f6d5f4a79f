// "Add a ready-made slide": the trade's starter designs in their groups, drawn in the show's size
// and colours; choosing one adds it after the selected slide.
import { useMemo } from 'preact/hooks';
import { buildDesign, galleryGroups } from '../../design/catalogue';
import { TRADES } from '../../design/trades';
import { designedSlide, isTall, showTheme, showTrade } from '../../model/document';
import type { Show, Slide } from '../../model/types';
import { DialogFrame } from '../controls/dialog_frame';
import { Thumbnail } from '../controls/thumbnail';
import type { DialogProps } from '../shell/registry';
import { useStudio } from '../shell/context';
import { ThemeSwatches } from '../controls/theme_swatches';

export function AddSlideDialog({ close }: DialogProps) {
  const { store, ops } = useStudio();
  const show = store.currentShow() as Show | undefined;
  const trade = show ? showTrade(show) : 'other';
  const themeId = show ? showTheme(show) : 'ink';
  const groups = useMemo(() => {
    if (!show) return [];
    return galleryGroups(trade).map((g) => ({
      heading: g.heading,
      designs: g.designs.map((d) => ({ id: d.id, name: d.name, slide: designedSlide(buildDesign(d.id, show.w, show.h, themeId)) as Slide })),
    }));
  }, [trade, themeId, show?.w, show?.h]);
  if (!show) return null;
  const side = isTall(show) ? 360 : 420;

  return (
    <DialogFrame
      title="Add a ready-made slide"
      subtitle="Click the one you want. It joins your show, and you type your own words over ours."
      wide
      tall
      onClose={close}
    >
      <div class="add-slide-top">
        <label class="add-slide-trade">
          <span class="control-label">Slides for</span>
          <select class="text-input" value={trade} onChange={(e) => ops.changeTrade((e.currentTarget as HTMLSelectElement).value)}>
            {TRADES.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name}
              </option>
            ))}
          </select>
        </label>
        <div class="add-slide-themes">
          <div class="control-label" id="add-slide-themes">Colors of your ready-made slides</div>
          <ThemeSwatches labelId="add-slide-themes" value={themeId} onChange={(id) => ops.changeShowTheme(id)} />
        </div>
      </div>
      {groups.map((g) => (
        <section key={g.heading} class="design-group">
          <h3>{g.heading}</h3>
          <div class={isTall(show) ? 'design-grid tall' : 'design-grid wide'}>
            {g.designs.map((d) => (
              <button
                key={d.id}
                type="button"
                class="design-choice"
                title={`Add \u201C${d.name}\u201D to your show`}
                onClick={() => {
                  close();
                  ops.addStarterSlide(d.id);
                }}
              >
                <Thumbnail show={show} slide={d.slide} library={{}} size={side} />
                <span class="design-name">{d.name}</span>
              </button>
            ))}
          </div>
        </section>
      ))}
      {trade !== 'other' ? (
        <button type="button" class="link-button" onClick={() => ops.changeTrade('other')}>
          Show all ready-made slides
        </button>
      ) : null}
    </DialogFrame>
  );
}
