// What the browser itself costs per frame, without our pages: 13 blank pages (one context each,
// as the desk's sources) with one contained text box, over 20 s windows: at rest, an empty
// animation frame every 2 s on each, the box's text changed in a frame every 2 s, a bare timer
// every 2 s, and at rest again. CPU of every Chromium process per kind (bench/proc_cpu.mjs).
//   node bench/frame_floor_bench.mjs      (figures in docs/PERFORMANCE.md)
import { launch, newContext, newPage } from '../tests/browser/browser.mjs';
import { browserTicks, byKind } from './proc_cpu.mjs';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const browser = await launch();
const pages = [];
for (let i = 0; i < 13; i++) {
  const ctx = await newContext(browser, { viewport: { width: 400, height: 300 } });
  const page = await newPage(ctx);
  await page.setContent('<div style="contain:strict;width:300px;height:50px" id=a>1</div>');
  pages.push(page);
}
const win = async (label, s) => {
  const a = browserTicks(); await sleep(s * 1000); const b = browserTicks();
  const { kinds } = byKind(a, b, s);
  console.log(label, Object.entries(kinds).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', '), 'sum', Object.values(kinds).reduce((x, y) => x + y, 0).toFixed(2));
};
const S = 20;
await sleep(15000);
await win('idle            ', S);
for (const p of pages) await p.evaluate(() => { window.__i = setInterval(() => requestAnimationFrame(() => {}), 2000); });
await win('rAF every 2 s   ', S);
for (const p of pages) await p.evaluate(() => { clearInterval(window.__i); window.__n = 0; window.__i = setInterval(() => requestAnimationFrame(() => { document.getElementById('a').textContent = String(++window.__n); }), 2000); });
await win('text every 2 s  ', S);
for (const p of pages) await p.evaluate(() => { clearInterval(window.__i); window.__i = setInterval(() => {}, 2000); });
await win('timer every 2 s ', S);
for (const p of pages) await p.evaluate(() => clearInterval(window.__i));
await win('idle again      ', S);
await browser.close();
