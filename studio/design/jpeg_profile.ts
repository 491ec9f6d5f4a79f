// Canvas JPEGs carry an sRGB colour profile. A picture without one is taken as sRGB anyway, so the
// profile changes nothing on screen, but WebKitGTK builds a colour transform for every picture that
// has one, which costs more than decoding a small JPEG: thumbnails leave without it.

const ICC_TAG = 'ICC_PROFILE\0';

/**
 * The JPEG (as a binary string, one byte per character) without its ICC profile segments; the
 * text unchanged when it holds none or its segments cannot be walked.
 */
export function withoutColourProfile(jpeg: string): string {
  if (jpeg.charCodeAt(0) !== 0xff || jpeg.charCodeAt(1) !== 0xd8) return jpeg;
  const kept: string[] = [jpeg.slice(0, 2)];
  let dropped = false;
  let at = 2;
  // The header segments up to the start of the picture data; the rest is copied as it stands.
  while (at + 4 <= jpeg.length) {
    if (jpeg.charCodeAt(at) !== 0xff) return jpeg;
    const marker = jpeg.charCodeAt(at + 1);
    if (marker === 0xda) {
      kept.push(jpeg.slice(at));
      return dropped ? kept.join('') : jpeg;
    }
    const length = (jpeg.charCodeAt(at + 2) << 8) | jpeg.charCodeAt(at + 3);
    if (length < 2 || at + 2 + length > jpeg.length) return jpeg;
    const segment = jpeg.slice(at, at + 2 + length);
    if (marker === 0xe2 && segment.startsWith(ICC_TAG, 4)) dropped = true;
    else kept.push(segment);
    at += 2 + length;
  }
  return jpeg;
}

/** A JPEG data address without its ICC profile (see above); any other address unchanged. */
export function dataUrlWithoutColourProfile(url: string): string {
  const head = 'data:image/jpeg;base64,';
  if (!url.startsWith(head)) return url;
  const bytes = atob(url.slice(head.length));
  const stripped = withoutColourProfile(bytes);
  return stripped === bytes ? url : head + btoa(stripped);
}
