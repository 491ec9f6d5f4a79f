// Writes every starter design in every screen size, in the themes ink and paper, as JPEGs drawn by
// the real renderer in Chromium, with an index.html that shows them side by side.
import { mkdir, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { openRenderPage } from './render/browser.mjs';

const SIZES = [
  ['p1080', 1080, 1920],
  ['l1080', 1920, 1080],
  ['p800', 800, 1280],
  ['l800', 1280, 800],
];
const THEMES = ['ink', 'paper'];

const dir = resolve(process.argv[2] ?? 'gallery');
await mkdir(dir, { recursive: true });
const { page, close, errors } = await openRenderPage();
try {
  const designs = await page.evaluate(async () => {
    const { DESIGNS } = await import('/design/catalogue.ts');
    return DESIGNS.map((d) => [d.id, d.name]);
  });
  const rows = [];
  for (const [id, name] of designs) {
    const cells = [];
    for (const [sizeId, w, h] of SIZES) {
      for (const themeId of THEMES) {
        const file = `${id}-${sizeId}-${themeId}.jpg`;
        const base64 = await page.evaluate(([d, W, H, t]) => window.renderPage.designJpeg(d, W, H, t), [id, w, h, themeId]);
        await writeFile(join(dir, file), Buffer.from(base64, 'base64'));
        cells.push(`<figure><img src="${file}" loading="lazy" style="height:${w > h ? 180 : 320}px"><figcaption>${sizeId} · ${themeId}</figcaption></figure>`);
      }
    }
    rows.push(`<section><h2>${name} <small>(${id})</small></h2><div class="row">${cells.join('')}</div></section>`);
    process.stdout.write('.');
  }
  const html = `<!doctype html><meta charset="utf-8"><title>Starter designs</title>
<style>body{font:14px system-ui,sans-serif;background:#222;color:#eee;margin:24px}h2{font-weight:600;margin:28px 0 8px}small{color:#999}
.row{display:flex;gap:12px;flex-wrap:wrap;align-items:flex-end}figure{margin:0}img{display:block;border:1px solid #444}figcaption{color:#aaa;font-size:12px;margin-top:4px}</style>
<h1>Starter designs</h1>${rows.join('\n')}`;
  await writeFile(join(dir, 'index.html'), html);
  if (errors.length) throw new Error('The page reported errors: ' + errors.join('; '));
  console.log(`\nWrote ${designs.length * SIZES.length * THEMES.length} pictures and index.html to ${dir}`);
} finally {
  await close();
}
