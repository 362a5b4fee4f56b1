// What the streamer's desk costs the machine, counted over every process: the core with four
// demo machines, and one Chromium holding the console, the four OBS_ layouts in /view and eight
// single widgets in /widget. CPU is read from /proc (user + system time of the core and of every
// Chromium process this script started: browser, renderers, GPU, utility), as a percentage of
// one core over each window.
//   node bench/desk_bench.mjs desk   [--seconds 60]   counting, then at rest (counting stopped)
//   node bench/desk_bench.mjs big    [--seconds 180]  one /view of OBS_オリジナル, seconds in a
//                                                     bonus against seconds of normal play
//   node bench/desk_bench.mjs memory [--games 50000]  the console's renderer through a day at
//                                                     demo speed 1000
// (needs build/bin/kvr-core and a Chromium; figures in docs/PERFORMANCE.md)
import { notBuilt, startCore } from '../tests/pages/core.mjs';
import { launch, newContext, newPage, noBrowser } from '../tests/browser/browser.mjs';
import { pct, processes, ticks } from './proc_cpu.mjs';

if (notBuilt || noBrowser) {
  console.error(notBuilt || noBrowser);
  process.exit(2);
}

const args = process.argv.slice(2);
const mode = args[0] || 'desk';
const opt = (name, def) => {
  const i = args.indexOf('--' + name);
  return i >= 0 ? Number(args[i + 1]) : def;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function demoCore(speed, machines) {
  const files = { 'config.json': JSON.stringify({ conns: machines.map(() => ({ demo: true, demoSpeed: speed, auto: true })) }) };
  for (const m of machines) files[`autosave/machine${m}.json`] = JSON.stringify({ state: { running: true } });
  return startCore({ files });
}

// A page of its own context at the layout's size, counting the deliveries its stage is handed.
async function open(browser, core, path, size) {
  const ctx = await newContext(browser, { viewport: size });
  const page = await newPage(ctx);
  await page.goto(core.url(path));
  await page.waitForFunction(() => document.body.hasAttribute('data-loads') || !!document.querySelector('.stage'), null, { timeout: 30000 });
  await page.evaluate(async () => {
    const { liveSource } = await import('/ui/live-source.js');
    window.__updates = 0;
    liveSource.onData(() => { window.__updates++; });
  });
  return { page, path };
}

const updates = (pages) => Promise.all(pages.map((p) => p.page.evaluate(() => window.__updates)));

async function desk(seconds) {
  const core = await demoCore(1, [1, 2, 3, 4]);
  const browser = await launch();
  try {
    const layouts = ['OBS_オリジナル', 'OBS_サイドパネル', 'OBS_下部バー', 'OBS_縦配信'];
    const pages = [await open(browser, core, '/', { width: 1280, height: 800 })];
    for (const [i, name] of layouts.entries()) {
      const doc = JSON.parse(await (await core.get('/api/layout?name=' + encodeURIComponent(name))).text());
      pages.push(await open(browser, core, `/view?layout=${encodeURIComponent(name)}&m=${i + 1}`, { width: doc.width, height: doc.height }));
      for (const w of doc.widgets.slice(0, 2)) {
        pages.push(await open(browser, core, `/widget?layout=${encodeURIComponent(name)}&id=${encodeURIComponent(w.id)}&m=${i + 1}`, { width: w.w, height: w.h }));
      }
    }
    await sleep(5000);
    const window = async (label) => {
      const u0 = await updates(pages);
      const t0 = ticks();
      await sleep(seconds * 1000);
      const t1 = ticks();
      const u1 = await updates(pages);
      const per = u1.map((u, i) => u - u0[i]);
      console.log(`${label}: core ${pct(t0.core, t1.core, seconds).toFixed(2)} %, browser ${pct(t0.browser, t1.browser, seconds).toFixed(2)} %, `
        + `all ${pct(t0.core + t0.browser, t1.core + t1.browser, seconds).toFixed(2)} % of one core over ${seconds} s`);
      console.log(`  deliveries per page: ${per.join(' ')} (${pages.length} pages)`);
    };
    await window('counting');
    for (const m of [1, 2, 3, 4]) await core.post('/api/cmd', { m, cmd: 'stop' });
    await sleep(3000);
    await window('at rest ');
  } finally {
    await browser.close();
    await core.stop();
  }
}

async function big(seconds) {
  const core = await demoCore(1, [1]);
  const browser = await launch();
  try {
    const doc = JSON.parse(await (await core.get('/api/layout?name=' + encodeURIComponent('OBS_オリジナル'))).text());
    const { page } = await open(browser, core, '/view?layout=' + encodeURIComponent('OBS_オリジナル'), { width: doc.width, height: doc.height });
    await sleep(3000);
    const bins = { big: { s: 0, ticks: 0 }, normal: { s: 0, ticks: 0 } };
    let last = ticks().browser;
    for (let s = 0; s < seconds; s++) {
      await sleep(1000);
      const phase = await page.evaluate(async () => {
        const { liveSource } = await import('/ui/live-source.js');
        const st = liveSource.machine(1).stats;
        return st ? st.phase : '';
      });
      const now = ticks().browser;
      const bin = phase === 'big' ? bins.big : bins.normal;
      bin.s++;
      bin.ticks += now - last;
      last = now;
    }
    for (const [k, b] of Object.entries(bins)) {
      console.log(`${k.padEnd(6)}: ${b.s} s, browser ${b.s ? pct(0, b.ticks, b.s).toFixed(2) : '-'} % of one core`);
    }
  } finally {
    await browser.close();
    await core.stop();
  }
}

async function memory(games) {
  const core = await demoCore(1000, [1]);
  const browser = await launch();
  try {
    const { page } = await open(browser, core, '/', { width: 1280, height: 800 });
    const cdp = await page.context().newCDPSession(page);
    const sample = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = await cdp.send('Runtime.getHeapUsage');
      const dom = await cdp.send('Memory.getDOMCounters');
      const g = await page.evaluate(async () => {
        const { liveSource } = await import('/ui/live-source.js');
        const st = liveSource.machine(1).stats;
        return st ? st.games : 0;
      });
      let rss = 0;
      for (const i of processes().values()) if (/--type=renderer/.test(i.cmd)) rss = Math.max(rss, i.rssKb);
      return { g, heapMb: heap.usedSize / 1048576, nodes: dom.nodes, rssMb: rss / 1024 };
    };
    const first = await sample();
    console.log('games    heap MB   nodes   largest renderer RSS MB');
    const line = (s) => console.log(String(s.g).padStart(6) + s.heapMb.toFixed(1).padStart(10) + String(s.nodes).padStart(8) + s.rssMb.toFixed(0).padStart(12));
    line(first);
    let s = first;
    while (s.g < games) {
      await sleep(20000);
      s = await sample();
      line(s);
    }
    console.log(`grew by ${(s.rssMb - first.rssMb).toFixed(0)} MB of renderer memory, ${(s.heapMb - first.heapMb).toFixed(1)} MB of JS heap`);
  } finally {
    await browser.close();
    await core.stop();
  }
}

if (mode === 'desk') await desk(opt('seconds', 60));
else if (mode === 'big') await big(opt('seconds', 180));
else if (mode === 'memory') await memory(opt('games', 50000));
else {
  console.error('usage: node bench/desk_bench.mjs desk|big|memory [--seconds N] [--games N]');
  process.exit(2);
}
