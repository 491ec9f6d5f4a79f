import { Icon } from '../../ui/controls/icon';
import type { WayId } from '../ways';

/** The two ways, as large choices. */
export function WayChooser({ way, choose, firstTime }: { way: WayId | null; choose: (way: WayId) => void; firstTime: boolean }) {
  return (
    <div class="pub-ways">
      <h3 id="pub-way-question">How does the show get to your screen?</h3>
      <div class="pub-way-list" role="radiogroup" aria-labelledby="pub-way-question">
        <button type="button" role="radio" aria-checked={way === 'card' ? 'true' : 'false'} class={way === 'card' ? 'pub-way on' : 'pub-way'} onClick={() => choose('card')}>
          <Icon name="stick" size={30} />
          <strong>On a memory card or USB stick</strong>
          <span>You carry it to the screen and plug it in. Needs no internet.</span>
          <span class="pub-tag pub-tag-green">Easiest. Works with every screen</span>
        </button>
        <button type="button" role="radio" aria-checked={way === 'cloud' ? 'true' : 'false'} class={way === 'cloud' ? 'pub-way on' : 'pub-way'} onClick={() => choose('cloud')}>
          <Icon name="wifi" size={30} />
          <strong>Over the internet</strong>
          <span>You send it from this computer. No walking over to the screen.{firstTime ? ' The first time, you connect the screen with a short code.' : ''}</span>
          <span class="pub-tag">The screen must be on Wi-Fi or a network cable</span>
        </button>
      </div>
      {way === null ? (
        <p class="pub-hint"><Icon name="hand" size={20} /> Click one of the two. Not sure? Take the memory card or USB stick: it always works.</p>
      ) : null}
    </div>
  );
}
