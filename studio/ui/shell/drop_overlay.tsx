import { Icon } from '../controls/icon';
import { useStudio } from './context';

/** Shown while files are dragged over the window. */
export function DropOverlay({ intoShow }: { intoShow: boolean }) {
  const { store } = useStudio();
  if (!store.ui().dropping) return null;
  return (
    <div class="drop-overlay" aria-hidden="true">
      <div class="drop-inner">
        <Icon name="plus" size={64} strokeWidth={1.6} />
        <div class="drop-title">{intoShow ? 'Let go to add them to this show' : 'Let go to make a new show from them'}</div>
        <div class="drop-sub">Pictures, videos and PDFs</div>
      </div>
    </div>
  );
}
