// What the browser itself costs per frame, without our pages: 13 blank pages (one context each,
// as the desk's sources) with one contained text box, over 20 s windows: at rest, an empty
// animation frame every 2 s on each, the box's text changed in a frame every 2 s, a bare timer
// every 2 s, and at rest again. CPU of every Chromium process per kind (bench/proc_cpu.mjs), and
// the CPU above rest per wake-up (a frame asked for, or a timer).
//   node bench/frame_floor_bench.mjs [options]      (figures in docs/PERFORMANCE.md)
// Options, to tell what a page and the browser's configuration do to a frame's cost:
//   --pages N          pages (13)
//   --size WxH         each page's viewport (400x300)
//   --seconds S        each window (20)     --every MS   the step's period on each page (2000)
//   --opaque           an opaque page (a white body) instead of a transparent one
//   --layers N         N more boxes promoted to layers of their own (will-change: transform)
//   --damage full      the change in a frame repaints the whole viewport (a full-size box's
//                      colour) instead of the small text box
//   --browser-arg A    one more Chromium argument (repeatable), e.g. --disable-gpu-compositing
//   --settle S         seconds to wait after opening the pages (30)
import { launch, newContext, newPage } from '../tests/browser/browser.mjs';
import { browserTicks, byKind } from './proc_cpu.mjs';

const args = process.argv.slice(2);
const opt = { pages: 13, width: 400, height: 300, seconds: 20, every: 2000, opaque: false, layers: 0, damage: 'small', browserArgs: [], settle: 30 };
for (let i = 0; i < args.length; i++) {
  const a = args[i];
  if (a === '--pages') opt.pages = Number(args[++i]);
  else if (a === '--size') [opt.width, opt.height] = args[++i].split('x').map(Number);
  else if (a === '--seconds') opt.seconds = Number(args[++i]);
  else if (a === '--every') opt.every = Number(args[++i]);
  else if (a === '--opaque') opt.opaque = true;
  else if (a === '--layers') opt.layers = Number(args[++i]);
  else if (a === '--damage') opt.damage = args[++i];
  else if (a === '--browser-arg') opt.browserArgs.push(args[++i]);
  else if (a === '--settle') opt.settle = Number(args[++i]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const browser = await launch({ args: opt.browserArgs });
const layers = Array.from({ length: opt.layers }, (_, i) =>
  `<div style="position:absolute;left:${(i * 37) % Math.max(1, opt.width - 40)}px;top:${60 + ((i * 23) % Math.max(1, opt.height - 100))}px;`
  + `width:30px;height:20px;background:#c33;will-change:transform"></div>`).join('');
const html = `<style>html,body{margin:0;background:${opt.opaque ? '#fff' : 'transparent'}}</style>`
  + `<div id=full style="position:absolute;inset:0;contain:strict;background:transparent"></div>`
  + `<div style="contain:strict;width:300px;height:50px;position:relative" id=a>1</div>${layers}`;
const pages = [];
for (let i = 0; i < opt.pages; i++) {
  const ctx = await newContext(browser, { viewport: { width: opt.width, height: opt.height } });
  const page = await newPage(ctx);
  await page.setContent(html);
  pages.push(page);
}
console.log(`frame floor: ${opt.pages} pages ${opt.width}x${opt.height}, ${opt.opaque ? 'opaque' : 'transparent'}, `
  + `${opt.layers} extra layers, ${opt.damage} damage, every ${opt.every} ms, browser args [${opt.browserArgs.join(' ')}]`);

// One window: CPU per process kind and in all (per cent of one core).
async function measure(label, seconds) {
  const a = browserTicks();
  await sleep(seconds * 1000);
  const { kinds } = byKind(a, browserTicks(), seconds);
  const all = Object.values(kinds).reduce((x, y) => x + y, 0);
  console.log(label.padEnd(18) + Object.entries(kinds).map(([k, v]) => `${k} ${v.toFixed(2)} %`).join(', ') + `; all ${all.toFixed(2)} %`);
  return all;
}

const change = opt.damage === 'full'
  ? () => requestAnimationFrame(() => {
    const e = document.getElementById('full');
    e.style.background = e.style.background === 'rgba(0, 0, 0, 0.02)' ? 'rgba(0, 0, 0, 0.03)' : 'rgba(0, 0, 0, 0.02)';
  })
  : () => requestAnimationFrame(() => {
    const e = document.getElementById('a');
    e.textContent = String(Number(e.textContent) + 1);
  });
// What every page does every period in a window (null: nothing).
const STEPS = [
  ['at rest', null],
  ['empty frame', () => requestAnimationFrame(() => {})],
  ['change in a frame', change],
  ['bare timer', () => {}],
  ['at rest again', null],
];

await sleep(opt.settle * 1000); // a browser that has just opened 13 pages takes tens of seconds to settle
const alls = [];
for (const [label, every] of STEPS) {
  for (const p of pages) {
    await p.evaluate(([body, ms]) => {
      clearInterval(window.kvrEvery);
      if (body) window.kvrEvery = setInterval(new Function(`(${body})()`), ms);
    }, [every ? every.toString() : '', opt.every]);
  }
  alls.push(await measure(label, opt.seconds));
}
// Each step's cost above the quieter rest (the first one may still be settling), per wake-up.
const rest = Math.min(alls[0], alls[alls.length - 1]);
const perSecond = opt.pages * 1000 / opt.every;
console.log('ms of CPU per wake-up above rest: ' + STEPS.map(([label, every], i) => (every ? `${label} ${((alls[i] - rest) * 10 / perSecond).toFixed(2)}` : ''))
  .filter(Boolean).join(', '));
await browser.close();
