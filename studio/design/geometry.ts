// Fitting pictures into boxes and the rounded box path.

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The drawn box of a pw × ph picture fitted into (x, y, w, h), centred. */
export function fitPicture(pw: number, ph: number, box: Box, fit: 'cover' | 'contain'): Box {
  const sx = box.w / pw;
  const sy = box.h / ph;
  const scale = fit === 'cover' ? Math.max(sx, sy) : Math.min(sx, sy);
  const w = pw * scale;
  const h = ph * scale;
  return { x: box.x + (box.w - w) / 2, y: box.y + (box.h - h) / 2, w, h };
}

/** Radius limited to 0 … half the shorter side, so a large radius gives a fully rounded end. */
export function clampRadius(r: number, w: number, h: number): number {
  const most = Math.max(0, Math.min(w / 2, h / 2));
  if (!(r > 0)) return 0;
  return Math.min(r, most);
}

/** Starts a new path holding the box with rounded corners. */
export function boxPath(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, radius: number): void {
  const r = clampRadius(radius, w, h);
  ctx.beginPath();
  if (r === 0) {
    ctx.rect(x, y, w, h);
    return;
  }
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + w - r, y);
  ctx.arc(x + w - r, y + r, r, -Math.PI / 2, 0);
  ctx.lineTo(x + w, y + h - r);
  ctx.arc(x + w - r, y + h - r, r, 0, Math.PI / 2);
  ctx.lineTo(x + r, y + h);
  ctx.arc(x + r, y + h - r, r, Math.PI / 2, Math.PI);
  ctx.lineTo(x, y + r);
  ctx.arc(x + r, y + r, r, Math.PI, Math.PI * 1.5);
  ctx.closePath();
}
