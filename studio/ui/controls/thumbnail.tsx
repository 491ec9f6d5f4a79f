import { useEffect, useRef, useState } from 'preact/hooks';
import { cachedThumbnail, renderKey, thumbnail } from '../../design/render';
import type { LibraryEntry, Show, Slide } from '../../model/types';
import { queueDrawing } from './thumbnail_queue';

function isOnScreen(el: Element): boolean {
  const r = el.getBoundingClientRect();
  return r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
}

/**
 * The picture of a slide at a requested size, in the show's proportions. With `keep` its drawing
 * is also kept between runs of the studio.
 */
export function Thumbnail({ show, slide, library, size, alt = '', keep = false }: { show: Show; slide: Slide; library: Record<string, LibraryEntry>; size: number; alt?: string; keep?: boolean }) {
  const options = { keep };
  const [src, setSrc] = useState<string | null>(() => cachedThumbnail(slide, show, library, size, options));
  const box = useRef<HTMLDivElement>(null);
  // Drawn again only when what it shows changes, not on every redraw of the page.
  const key = renderKey(slide, show, library) + '@' + size;
  useEffect(() => {
    let live = true;
    const ready = cachedThumbnail(slide, show, library, size, options);
    if (ready) {
      setSrc(ready);
      return;
    }
    const drawing = queueDrawing(() =>
      thumbnail(slide, show, library, size, options).then(
        (url) => live && setSrc(url),
        () => live && setSrc(null),
      ),
    );
    const el = box.current;
    drawing.setOnScreen(!el || isOnScreen(el));
    const watch = el && typeof IntersectionObserver === 'function' ? new IntersectionObserver((seen) => drawing.setOnScreen(seen.some((s) => s.isIntersecting))) : null;
    if (watch && el) watch.observe(el);
    return () => {
      live = false;
      drawing.cancel();
      watch?.disconnect();
    };
  }, [key]);
  return (
    <div ref={box} class={show.h >= show.w ? 'thumb tall' : 'thumb wide'} style={{ aspectRatio: `${show.w} / ${show.h}` }}>
      {src ? <img src={src} alt={alt} draggable={false} /> : null}
    </div>
  );
}
