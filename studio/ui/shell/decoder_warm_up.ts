// The web view's picture decoder takes tens of milliseconds to start on its first picture. Started
// on a tiny one while the saved shows are still on their way, it is ready when the first page's
// pictures are drawn.

/** A black JPEG of 8 × 8 pixels. */
const TINY_JPEG =
  'data:image/jpeg;base64,/9j/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/2wBDAAgEBAQEBAUFBQUFBQYGBgYGBgYGBgYGBgYHBwcICAgHBwcGBgcHCAgICAkJCQgICAgJCQoKCgwMCwsODg4RERT/xABLAAEBAAAAAAAAAAAAAAAAAAAACAEBAAAAAAAAAAAAAAAAAAAAABABAAAAAAAAAAAAAAAAAAAAABEBAAAAAAAAAAAAAAAAAAAAAP/AABEIAAgACAMBIgACEQADEQD/2gAMAwEAAhEDEQA/AJ/AB//Z';

if (typeof Image === 'function') {
  const picture = new Image();
  picture.src = TINY_JPEG;
  picture.decode().catch(() => undefined);
}
