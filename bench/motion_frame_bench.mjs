// What motion costs the page's main thread per animation frame, for each shipped layout in
// Chromium: a board emulator feeds the core, each layout is opened in /view at its own size, and
// a trace is taken while a BIG starts (the status words' entrance, glow pulses and alerts) and
// while the BIG's payout arrives in one message (the numbers count, the slump graph draws its
// newest segment in). The page marks when each motion plays (a user-timing mark around every
// Web Animation and every counted step), and the trace's renderer main thread is cut into
// animation frames at each main-frame start: per frame, how many Layout events and how much
// main-thread time (the union of its top-level tasks). The first frame of a motion (its start,
// where the new data is drawn) is reported apart from the frames after it.
//   node bench/motion_frame_bench.mjs [--layout NAME]...
// (needs build/bin/kvr-core, rxq7-emu and a Chromium; figures in docs/PERFORMANCE.md)
import { readFileSync, rmSync } from 'node:fs';
import { cpus } from 'node:os';

import { notBuilt, startCore } from '../tests/pages/core.mjs';
import { launch, newContext, newPage, noBrowser } from '../tests/browser/browser.mjs';
import { noEmu, startBoard } from '../tests/browser/board-emu.mjs';
import { LAYOUTS_DIR, LAYOUT_ORDER } from '../tools/layouts/make-layouts.mjs';

if (notBuilt || noBrowser || noEmu) {
  console.error(notBuilt || noBrowser || noEmu);
  process.exit(2);
}
const args = process.argv.slice(2);
const only = [];
for (let i = 0; i < args.length; i++) if (args[i] === '--layout') only.push(args[++i]);
const names = only.length ? only : LAYOUT_ORDER;
const AIM_MS = 1;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Installed before the page's scripts: marks the start and end of every Web Animation and every
// step of a counting number (one text node's data changed).
const MARKS = `(() => {
  const animate = Element.prototype.animate;
  Element.prototype.animate = function (...a) {
    const x = animate.apply(this, a);
    performance.mark('kvr-motion-on');
    x.addEventListener('finish', () => performance.mark('kvr-motion-off'));
    x.addEventListener('cancel', () => performance.mark('kvr-motion-off'));
    return x;
  };
  new MutationObserver(() => performance.mark('kvr-count-step')).observe(document, { subtree: true, characterData: true });
})();`;

// What the main thread spends waiting on the compositor thread while a frame is taken.
const WAITS = new Set(['ProxyMain::BeginMainFrame::commit', 'Commit', 'LayerTreeHost::WaitForCommitCompletion', 'MainFrameAborted']);
// Light categories, so that tracing itself weighs little on the frames it measures.
const CATEGORIES = ['devtools.timeline', 'blink.user_timing', 'cc', 'toplevel'];

// The renderer main thread of the traced page: the CrRendererMain thread with the most events.
function mainThread(events) {
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(e.pid + ':' + e.tid, e.args && e.args.name);
  const n = new Map();
  for (const e of events) {
    const k = e.pid + ':' + e.tid;
    if (names.get(k) === 'CrRendererMain') n.set(k, (n.get(k) || 0) + 1);
  }
  return [...n.entries()].sort((a, b) => b[1] - a[1])[0][0];
}

// The motion windows [from, to] (µs) from the page's marks: one per stretch of marks less than
// 200 ms apart, the last animation's end included.
function windows(events, key) {
  const marks = events.filter((e) => e.pid + ':' + e.tid === key && /^kvr-(motion|count)/.test(e.name)).map((e) => e.ts).sort((a, b) => a - b);
  const out = [];
  for (const t of marks) {
    const w = out[out.length - 1];
    if (w && t - w[1] < 200000) w[1] = t;
    else out.push([t, t]);
  }
  return out;
}

/**
 * Per animation frame inside the motion windows: Layout events and main-thread ms. Frames start
 * at each main-frame start on the main thread; the first frame of each window is kept apart.
 */
export function frameCosts(events) {
  const key = mainThread(events);
  const mine = events.filter((e) => e.pid + ':' + e.tid === key && e.ph === 'X' && e.dur >= 0).sort((a, b) => a.ts - b.ts);
  const starts = mine.filter((e) => e.name === 'ProxyMain::BeginMainFrame' || e.name === 'BeginMainFrame').map((e) => e.ts);
  // Top-level tasks: the union of the outermost events; less the time the thread only waits for
  // the compositor to take the frame (the commit), which is not the page's work.
  const union = (list) => {
    const out = [];
    for (const e of list) {
      const last = out[out.length - 1];
      if (last && e.ts < last[1]) last[1] = Math.max(last[1], e.ts + e.dur);
      else out.push([e.ts, e.ts + e.dur]);
    }
    return out;
  };
  const busy = union(mine);
  const waits = union(mine.filter((e) => WAITS.has(e.name)));
  const sumIn = (list, a, b) => list.reduce((s, [x, y]) => s + Math.max(0, Math.min(b, y) - Math.max(a, x)), 0) / 1000;
  const busyIn = (a, b) => sumIn(busy, a, b) - sumIn(waits, a, b);
  const layoutsIn = (a, b) => mine.filter((e) => e.name === 'Layout' && e.ts >= a && e.ts < b).length;
  const first = [];
  const later = [];
  for (const [from, to] of windows(events, key)) {
    const fs = starts.filter((t) => t >= from - 20000 && t <= to + 20000);
    for (let i = 0; i + 1 < fs.length; i++) {
      const f = { layouts: layoutsIn(fs[i], fs[i + 1]), ms: busyIn(fs[i], fs[i + 1]) };
      if (process.env.KVR_FRAME_NAMES) {
        const tally = {};
        for (const e of mine) if (e.ts >= fs[i] && e.ts < fs[i + 1]) tally[e.name] = (tally[e.name] || 0) + e.dur / 1000;
        f.names = Object.entries(tally).sort((x, y) => y[1] - x[1]).slice(0, 8).map(([k, v]) => k + ' ' + v.toFixed(2)).join(', ');
        console.log('   ', i, f.layouts, f.ms.toFixed(2), f.names);
      }
      (i === 0 ? first : later).push(f);
    }
  }
  return { first, later };
}

const stat = (list) => {
  const ms = list.map((f) => f.ms).sort((a, b) => a - b);
  return {
    frames: list.length,
    withLayout: list.filter((f) => f.layouts > 0).length,
    median: ms.length ? ms[Math.floor(ms.length / 2)] : NaN,
    max: ms.length ? ms[ms.length - 1] : NaN,
  };
};

const b = await startBoard('kvr-motion-bench-');
const core = await startCore({
  files: {
    'config.json': JSON.stringify({ machineCount: 1, conns: [{ port: b.link, auto: true }] }),
    'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
  },
});
const browser = await launch();
const board = { seq: 0, in: 100, out: 50, big: 0, bigOn: 0 };
const send = () => {
  board.seq++;
  b.emu.stdin.write(`send $CNT,${board.seq},${board.in},${board.out},0,${board.big},0,${board.bigOn},1,0,0\n`);
};
try {
  console.log(`motion per animation frame (renderer main thread), ${cpus()[0].model} × ${cpus().length}`);
  console.log('layout'.padEnd(20) + 'phase'.padEnd(10) + 'frames'.padStart(7) + ' w/Layout'.padStart(9) + 'median ms'.padStart(11) + 'max ms'.padStart(9) + '  first frame (Layouts, ms)');
  for (const name of names) {
    const doc = JSON.parse(readFileSync(LAYOUTS_DIR + name + '.json', 'utf8'));
    const ctx = await newContext(browser, { viewport: { width: doc.width, height: doc.height } });
    await ctx.addInitScript({ content: MARKS });
    const page = await newPage(ctx);
    await page.goto(core.url('/view?layout=' + encodeURIComponent(name)));
    send();
    await page.waitForSelector('body[data-loads]', { timeout: 30000 });
    // A few plain games so that every widget has drawn and the graph has a line to extend.
    for (let i = 0; i < 4; i++) {
      board.in += 3;
      send();
      await sleep(300);
    }
    await sleep(1000);
    for (const [phase, act, ms] of [
      ['entrance', () => { board.in += 3; board.big++; board.bigOn = 1; send(); }, 3500],
      ['count', () => { board.out += 300; board.in += 3; send(); }, 1500],
    ]) {
      await browser.startTracing(page, { categories: CATEGORIES });
      act();
      await sleep(ms);
      const trace = JSON.parse((await browser.stopTracing()).toString());
      const { first, later } = frameCosts(trace.traceEvents || []);
      const s = stat(later);
      const f = first.map((x) => `${x.layouts}, ${x.ms.toFixed(2)}`).join('; ');
      console.log(name.padEnd(20) + phase.padEnd(10) + String(s.frames).padStart(7) + String(s.withLayout).padStart(9)
        + s.median.toFixed(2).padStart(11) + s.max.toFixed(2).padStart(9) + `  ${f}`
        + (s.withLayout === 0 && !(s.max >= AIM_MS) ? '' : '  over the aim'));
    }
    board.bigOn = 0;
    board.in += 3;
    send();
    await sleep(1500);
    if (page.errors.length) console.log(`  ${page.errors.length} page errors: ${page.errors[0]}`);
    await ctx.close();
  }
} finally {
  await browser.close();
  await core.stop();
  b.emu.kill('SIGKILL');
  rmSync(b.dir, { recursive: true, force: true });
}
