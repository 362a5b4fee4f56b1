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
// One window: CPU per process kind and in all.
async function measure(label, seconds) {
  const a = browserTicks();
  await sleep(seconds * 1000);
  const { kinds } = byKind(a, browserTicks(), seconds);
  const all = Object.values(kinds).reduce((x, y) => x + y, 0);
  console.log(label.padEnd(18) + Object.entries(kinds).map(([k, v]) => `${k} ${v.toFixed(2)} %`).join(', ') + `; all ${all.toFixed(2)} %`);
}

// What every page does every 2 s in a window (null: nothing).
const STEPS = [
  ['at rest', null],
  ['empty frame', () => requestAnimationFrame(() => {})],
  ['text in a frame', () => requestAnimationFrame(() => {
    const e = document.getElementById('a');
    e.textContent = String(Number(e.textContent) + 1);
  })],
  ['bare timer', () => {}],
  ['at rest again', null],
];

const SECONDS = 20;
await sleep(30000); // a browser that has just opened 13 pages takes tens of seconds to settle
for (const [label, every] of STEPS) {
  for (const p of pages) {
    await p.evaluate((body) => {
      clearInterval(window.kvrEvery);
      if (body) window.kvrEvery = setInterval(new Function(`(${body})()`), 2000);
    }, every ? every.toString() : '');
  }
  await measure(label, SECONDS);
}
await browser.close();
