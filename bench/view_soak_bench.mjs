// Whether a stream overlay's memory stays flat through a long day: one /view of the shipped
// layout with the most widgets (or --layout NAME), at its own size, while a demo machine plays at
// speed 1000 from an empty day (about 200 games a second, so 50,000 games come in the first
// minutes and the day goes on past them). Every minute, after a forced collection
// (HeapProfiler.collectGarbage), the page's JS heap (Performance.getMetrics JSHeapUsedSize), its
// DOM nodes and event listeners (Memory.getDOMCounters) and the renderers' RSS (/proc); at the
// end the first minute against the last and the spread of the samples after the first minute,
// as percentages of the first minute's value (the aim: within 10 %). The page keeps the day's
// graph points and history (its live record), which grow with the day; so that this growth is
// told from a leak, the end also opens a fresh /view of the same day beside the soaked one and
// weighs both back to back: what the soaked page holds beyond the fresh one is what it kept.
//   node bench/view_soak_bench.mjs [--minutes 15] [--speed 1000] [--layout NAME]
// (needs build/bin/kvr-core and a Chromium; figures in docs/PERFORMANCE.md)
import { readFileSync } from 'node:fs';

import { notBuilt, startCore } from '../tests/pages/core.mjs';
import { launch, newContext, newPage, noBrowser } from '../tests/browser/browser.mjs';
import { LAYOUTS_DIR, LAYOUT_ORDER } from '../tools/layouts/make-layouts.mjs';
import { processes } from './proc_cpu.mjs';

if (notBuilt || noBrowser) {
  console.error(notBuilt || noBrowser);
  process.exit(2);
}
const args = process.argv.slice(2);
const opt = (name, def) => {
  const i = args.indexOf('--' + name);
  return i >= 0 ? args[i + 1] : def;
};
const minutes = Number(opt('minutes', 15));
const speed = Number(opt('speed', 1000));
const AIM_PCT = 10;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const docOf = (name) => JSON.parse(readFileSync(LAYOUTS_DIR + name + '.json', 'utf8'));
const layout = opt('layout', [...LAYOUT_ORDER].sort((a, b) => docOf(b).widgets.length - docOf(a).widgets.length)[0]);
const doc = docOf(layout);

const core = await startCore({
  files: {
    'config.json': JSON.stringify({ machineCount: 1, conns: [{ demo: true, demoSpeed: speed, auto: true }] }),
    'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
  },
});
const browser = await launch();
try {
  const openView = async () => {
    const ctx = await newContext(browser, { viewport: { width: doc.width, height: doc.height } });
    const page = await newPage(ctx);
    await page.goto(core.url('/view?layout=' + encodeURIComponent(layout)));
    await page.waitForSelector('body[data-loads]', { timeout: 30000 });
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Performance.enable');
    return { page, cdp };
  };
  // A page's JS heap (MB), DOM nodes and listeners after a collection, and its record's size.
  const weigh = async ({ page, cdp }) => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const dom = await cdp.send('Memory.getDOMCounters');
    const rec = await page.evaluate(async () => {
      const { liveSource } = await import('/ui/live-source.js');
      const r = liveSource.machine(1);
      return { games: r.stats ? r.stats.games : 0, phase: r.stats ? String(r.stats.phase) : '', points: r.points.length, history: r.history.length };
    });
    return { ...rec, heapMb: (metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? NaN) / 1048576, nodes: dom.nodes, listeners: dom.jsEventListeners };
  };
  const soaked = await openView();
  const { page } = soaked;
  const sample = async (minute) => {
    const w = await weigh(soaked);
    // Every renderer of this browser, largest first: the page's and the live worker's.
    const all = [...processes().values()].filter((i) => /--type=renderer/.test(i.cmd)).map((i) => i.rssKb / 1024).sort((x, y) => y - x);
    return { minute, ...w, rss: all[0] ?? 0, all };
  };
  console.log(`${layout} (${doc.widgets.length} widgets, ${doc.width} × ${doc.height}) in /view, demo at speed ${speed}, ${minutes} min`);
  console.log('minute'.padStart(6) + 'games'.padStart(9) + 'points'.padStart(9) + 'history'.padStart(9) + 'JS heap MB'.padStart(12) + 'DOM nodes'.padStart(11) + 'listeners'.padStart(11) + 'renderer RSS MB'.padStart(17) + '  phase  every renderer MB');
  const rows = [];
  const start = Date.now();
  for (let m = 0; m <= minutes; m++) {
    await sleep(Math.max(0, start + m * 60000 - Date.now()));
    const s = await sample(m);
    rows.push(s);
    console.log(String(m).padStart(6) + String(s.games).padStart(9) + String(s.points).padStart(9) + String(s.history).padStart(9) + s.heapMb.toFixed(2).padStart(12) + String(s.nodes).padStart(11)
      + String(s.listeners).padStart(11) + s.rss.toFixed(0).padStart(17) + '  ' + s.phase.padEnd(7) + s.all.map((r) => r.toFixed(0)).join(' '));
  }
  const after = rows.filter((r) => r.minute >= 1);
  const first = after[0];
  const last = after[after.length - 1];
  for (const [k, label] of [['heapMb', 'JS heap'], ['nodes', 'DOM nodes'], ['listeners', 'listeners'], ['rss', 'renderer RSS']]) {
    const vs = after.map((r) => r[k]);
    const pct = (v) => ((100 * v) / first[k]).toFixed(1);
    const spread = Math.max(...vs) - Math.min(...vs);
    const grew = last[k] - first[k];
    console.log(`${label.padEnd(13)} minute 1 ${first[k].toFixed(2)}, last ${last[k].toFixed(2)} (${grew >= 0 ? '+' : ''}${pct(grew)} %), `
      + `spread ${spread.toFixed(2)} (${pct(spread)} %)${k === 'heapMb' || k === 'nodes' ? (Math.abs(grew) <= (AIM_PCT / 100) * first[k] && spread <= (AIM_PCT / 100) * first[k] ? '' : '  over the aim') : ''}`);
  }
  // The same day in a page opened now, weighed right after the soaked one.
  const fresh = await openView();
  await sleep(5000);
  const [a, b] = [await weigh(soaked), await weigh(fresh)];
  for (const [label, w] of [['soaked page', a], ['fresh page ', b]]) {
    console.log(`${label} at ${w.games} games (${w.points} points, ${w.history} history): JS heap ${w.heapMb.toFixed(2)} MB, ${w.nodes} DOM nodes, ${w.listeners} listeners`);
  }
  console.log(`the soaked page holds ${(a.heapMb - b.heapMb).toFixed(2)} MB of JS heap and ${a.nodes - b.nodes} DOM nodes more than a fresh one`);
  for (const p of [page, fresh.page]) if (p.errors.length) console.log(`${p.errors.length} page errors: ${p.errors[0]}`);
} finally {
  await browser.close();
  await core.stop();
}
