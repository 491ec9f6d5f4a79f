import { useEffect, useState } from 'preact/hooks';
import { cachedThumbnail, renderKey, thumbnail } from '../../design/render';
import type { LibraryEntry, Show, Slide } from '../../model/types';

/** The picture of a slide at a requested size, in the show's proportions. */
export function Thumbnail({ show, slide, library, size, alt = '' }: { show: Show; slide: Slide; library: Record<string, LibraryEntry>; size: number; alt?: string }) {
  const [src, setSrc] = useState<string | null>(() => cachedThumbnail(slide, show, library, size));
  // Drawn again only when what it shows changes, not on every redraw of the page.
  const key = renderKey(slide, show, library) + '@' + size;
  useEffect(() => {
    let live = true;
    const ready = cachedThumbnail(slide, show, library, size);
    if (ready) setSrc(ready);
    else
      thumbnail(slide, show, library, size).then(
        (url) => live && setSrc(url),
        () => live && setSrc(null),
      );
    return () => {
      live = false;
    };
  }, [key]);
  return (
    <div class={show.h >= show.w ? 'thumb tall' : 'thumb wide'} style={{ aspectRatio: `${show.w} / ${show.h}` }}>
      {src ? <img src={src} alt={alt} draggable={false} /> : null}
    </div>
  );
}
