// Whether a stream overlay's memory stays flat through a long day: one /view of the shipped
// layout with the most widgets (or --layout NAME), at its own size, while a demo machine plays at
// speed 1000 from an empty day (about 200 games a second, so 50,000 games come in the first
// minutes and the day goes on past them). Every minute, after a forced collection
// (HeapProfiler.collectGarbage), the page's JS heap (Performance.getMetrics JSHeapUsedSize), its
// DOM nodes and event listeners (Memory.getDOMCounters) and its renderer's RSS (/proc); at the
// end the first minute against the last and the spread of the samples after the first minute,
// as percentages of the first minute's value (the aim: within 10 %).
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
  const ctx = await newContext(browser, { viewport: { width: doc.width, height: doc.height } });
  const page = await newPage(ctx);
  await page.goto(core.url('/view?layout=' + encodeURIComponent(layout)));
  await page.waitForSelector('body[data-loads]', { timeout: 30000 });
  const cdp = await ctx.newCDPSession(page);
  await cdp.send('Performance.enable');
  const sample = async (minute) => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (n) => metrics.find((m) => m.name === n)?.value ?? NaN;
    const dom = await cdp.send('Memory.getDOMCounters');
    const games = await page.evaluate(async () => {
      const { liveSource } = await import('/ui/live-source.js');
      const st = liveSource.machine(1).stats;
      return st ? st.games : 0;
    });
    // The largest renderer of this browser: the page's (the live worker has one of its own).
    const rss = Math.max(0, ...[...processes().values()].filter((i) => /--type=renderer/.test(i.cmd)).map((i) => i.rssKb / 1024));
    return { minute, games, heapMb: metric('JSHeapUsedSize') / 1048576, nodes: dom.nodes, listeners: dom.jsEventListeners, rss };
  };
  console.log(`${layout} (${doc.widgets.length} widgets, ${doc.width} × ${doc.height}) in /view, demo at speed ${speed}, ${minutes} min`);
  console.log('minute'.padStart(6) + 'games'.padStart(9) + 'JS heap MB'.padStart(12) + 'DOM nodes'.padStart(11) + 'listeners'.padStart(11) + 'renderer RSS MB'.padStart(17));
  const rows = [];
  const start = Date.now();
  for (let m = 0; m <= minutes; m++) {
    await sleep(Math.max(0, start + m * 60000 - Date.now()));
    const s = await sample(m);
    rows.push(s);
    console.log(String(m).padStart(6) + String(s.games).padStart(9) + s.heapMb.toFixed(2).padStart(12) + String(s.nodes).padStart(11)
      + String(s.listeners).padStart(11) + s.rss.toFixed(0).padStart(17));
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
  if (page.errors.length) console.log(`${page.errors.length} page errors: ${page.errors[0]}`);
} finally {
  await browser.close();
  await core.stop();
}
