// What the streamer's desk costs the machine, counted over every process: the core with four
// demo machines, and one Chromium holding the console, the four OBS_ layouts in /view and eight
// single widgets in /widget. CPU is read from /proc (user + system time of the core and of every
// Chromium process this script started: browser, renderers, GPU, utility), as a percentage of
// one core over each window.
//   node bench/desk_bench.mjs desk   [--seconds 60]   counting, then at rest (counting stopped)
//                    [--every-machine]                 each page drawing frames for every machine
//                    [--every-frame]                   each change drawn in the next frame (no pacing)
//   node bench/desk_bench.mjs big    [--seconds 180]  one /view of OBS_オリジナル, seconds in a
//                    [--speed 1]                      bonus against seconds of normal play (a BIG
//                                                     comes every ~230 games: speed 5 sees a few)
//   node bench/desk_bench.mjs memory [--games 50000]  the console's and a view's (OBS_縦配信)
//                    [--layout NAME] [--only ID]      memory through a day at demo speed 1000
// (needs build/bin/kvr-core and a Chromium; figures in docs/PERFORMANCE.md)
import { readFileSync } from 'node:fs';

import { notBuilt, startCore } from '../tests/pages/core.mjs';
import { launch, newContext, newPage, noBrowser } from '../tests/browser/browser.mjs';
import { grewMost, memoryDumps } from './memory_dump.mjs';
import { browserTicks, byKind, pct, processes, ticks } from './proc_cpu.mjs';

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
// --every-machine: each page also keeps a listener of every machine, so it draws a frame for any
// machine's change (how the pages were before the stage said which machines it shows).
const EVERY = args.includes('--every-machine');
// --every-frame: each page delivers every change in the next animation frame, however soon after
// the last (how the pages were before deliveries were paced, lib/delivery-pace.js).
const EVERY_FRAME = args.includes('--every-frame');

async function demoCore(speed, machines) {
  const conns = machines.map(() => ({ demo: true, demoSpeed: speed, auto: true }));
  const files = { 'config.json': JSON.stringify({ machineCount: Math.max(...machines), conns }) };
  for (const m of machines) files[`autosave/machine${m}.json`] = JSON.stringify({ state: { running: true } });
  return startCore({ files });
}

// A page of its own context at the layout's size, counting the data messages of its machine
// that the page merges (the count asks for no frame the page's stage would not draw).
async function open(browser, core, path, size) {
  const ctx = await newContext(browser, { viewport: size });
  const page = await newPage(ctx);
  await page.goto(core.url(path));
  await page.waitForFunction(() => document.body.hasAttribute('data-loads') || !!document.querySelector('.stage'), null, { timeout: 30000 });
  const m = Number(new URL(path, 'http://x').searchParams.get('m')) || 1;
  await page.evaluate(async ([mine, every, everyFrame]) => {
    const { liveSource } = await import('/ui/live-source.js');
    const { DC } = await import('/ui/live-store.js');
    window.__updates = 0;
    // Counted as the store merges them, so the count itself asks for no frame.
    const handle = DC.handleData.bind(DC);
    DC.handleData = (data) => {
      const m = handle(data);
      if (m === mine) window.__updates++;
      return m;
    };
    // As every page was before listeners said which machines they want: a frame for any change.
    if (every) liveSource.onData(() => {});
    if (everyFrame) DC.schedule = (fn) => requestAnimationFrame(fn);
  }, [m, EVERY, EVERY_FRAME]);
  const cdp = await ctx.newCDPSession(page);
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  return { page, path, cdp };
}

const updates = (pages) => Promise.all(pages.map((p) => p.page.evaluate(() => window.__updates)));

// The main-thread time of each page so far (CDP Performance metrics, thread ticks): all tasks,
// and of them script, style and layout, in ms.
const MAIN = ['TaskDuration', 'ScriptDuration', 'RecalcStyleDuration', 'LayoutDuration'];
const mainTimes = (pages) => Promise.all(pages.map(async (p) => {
  const { metrics } = await p.cdp.send('Performance.getMetrics');
  return MAIN.map((n) => 1000 * (metrics.find((m) => m.name === n)?.value ?? 0));
}));

// Where a window's browser CPU went: per process kind, and per page its main thread.
function printBreakdown(pages, k0, k1, m0, m1, seconds) {
  const { kinds, renderers } = byKind(k0, k1, seconds);
  console.log('  per process kind: ' + Object.entries(kinds).map(([k, v]) => `${k} ${v.toFixed(2)} %`).join(', ')
    + `; busiest renderers ${renderers.slice(0, 4).map(([, v]) => v.toFixed(2) + ' %').join(', ')}`);
  console.log('  main thread per page (ms per s: task / script / style / layout):');
  pages.forEach((p, i) => {
    const d = MAIN.map((_, j) => (m1[i][j] - m0[i][j]) / seconds);
    console.log(`    ${d.map((v) => v.toFixed(2)).join(' / ').padEnd(26)} ${decodeURIComponent(p.path)}`);
  });
}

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
    await sleep(30000); // a browser that has just opened 13 pages takes tens of seconds to settle
    const window = async (label) => {
      const u0 = await updates(pages);
      const m0 = await mainTimes(pages);
      const k0 = browserTicks();
      const t0 = ticks();
      await sleep(seconds * 1000);
      const t1 = ticks();
      const k1 = browserTicks();
      const m1 = await mainTimes(pages);
      const u1 = await updates(pages);
      const per = u1.map((u, i) => u - u0[i]);
      console.log(`${label}: core ${pct(t0.core, t1.core, seconds).toFixed(2)} %, browser ${pct(t0.browser, t1.browser, seconds).toFixed(2)} %, `
        + `all ${pct(t0.core + t0.browser, t1.core + t1.browser, seconds).toFixed(2)} % of one core over ${seconds} s`);
      console.log(`  messages of its machine per page: ${per.join(' ')} (${pages.length} pages)`);
      printBreakdown(pages, k0, k1, m0, m1, seconds);
    };
    await window('counting');
    // At rest: counting stopped and the demo boards disconnected, so no data message comes.
    for (const m of [1, 2, 3, 4]) {
      await core.post('/api/cmd', { m, cmd: 'stop' });
      await core.post('/api/cmd', { m, cmd: 'disconnect' });
    }
    await sleep(10000);
    await window('at rest ');
  } finally {
    await browser.close();
    await core.stop();
  }
}

async function big(seconds, speed) {
  const core = await demoCore(speed, [1]);
  const browser = await launch();
  try {
    const doc = JSON.parse(await (await core.get('/api/layout?name=' + encodeURIComponent('OBS_オリジナル'))).text());
    const { page } = await open(browser, core, '/view?layout=' + encodeURIComponent('OBS_オリジナル'), { width: doc.width, height: doc.height });
    await sleep(3000);
    const bins = { big: { s: 0, ticks: 0, updates: 0 }, normal: { s: 0, ticks: 0, updates: 0 } };
    let last = ticks().browser;
    let lastUpdates = await page.evaluate(() => window.__updates);
    for (let s = 0; s < seconds; s++) {
      await sleep(1000);
      const [phase, upd] = await page.evaluate(async () => {
        const { liveSource } = await import('/ui/live-source.js');
        const st = liveSource.machine(1).stats;
        return [st ? st.phase : '', window.__updates];
      });
      const now = ticks().browser;
      const bin = phase === 'big' ? bins.big : bins.normal;
      bin.s++;
      bin.ticks += now - last;
      bin.updates += upd - lastUpdates;
      last = now;
      lastUpdates = upd;
    }
    for (const [k, b] of Object.entries(bins)) {
      console.log(`${k.padEnd(6)}: ${b.s} s, browser ${b.s ? pct(0, b.ticks, b.s).toFixed(2) : '-'} % of one core, `
        + `${b.updates} updates (${b.s ? (b.updates / b.s).toFixed(2) : '-'} a second), ${b.updates ? ((b.ticks * 10) / b.updates).toFixed(1) : '-'} ms of CPU per update`);
    }
  } finally {
    await browser.close();
    await core.stop();
  }
}

// A process's proportional set by kind (MB), from /proc/<pid>/smaps_rollup: anonymous (heaps:
// V8, the allocator's, raster and canvas buffers), file-backed (the mapped binary, fonts) and
// shared memory (buffers shared with the GPU and browser processes).
function smaps(pid) {
  try {
    const t = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (k) => Number((t.match(new RegExp('^' + k + ':\\s+(\\d+)', 'm')) || [0, 0])[1]) / 1024;
    return { anon: kb('Pss_Anon'), file: kb('Pss_File'), shmem: kb('Pss_Shmem') };
  } catch {
    return { anon: 0, file: 0, shmem: 0 };
  }
}

async function memory(games) {
  const core = await demoCore(1000, [1]);
  const browser = await launch();
  try {
    // --layout NAME: another view (a name with no layout gives a page that only follows the
    // stream, to tell the stream's memory from the widgets').
    const li = args.indexOf('--layout');
    const heaviest = li >= 0 ? args[li + 1] : 'OBS_縦配信';
    const res = await core.get('/api/layout?name=' + encodeURIComponent(heaviest));
    const doc = res.ok ? JSON.parse(await res.text()) : { width: 1080, height: 1920 };
    // --only ID: that one widget of the layout in /widget instead of the whole view.
    const oi = args.indexOf('--only');
    const only = oi >= 0 ? args[oi + 1] : '';
    const one = only ? (doc.widgets || []).find((w) => w.id === only) : null;
    // Each page's renderer: the renderer process that appeared when the page opened (each page
    // has a context of its own; the shared worker's renderer comes with the first page).
    const rendererPids = () => new Set([...processes()].filter(([, i]) => /--type=renderer/.test(i.cmd)).map(([pid]) => pid));
    const named = new Map(); // pid → what it holds
    const opened = async (label, path, size) => {
      const before = rendererPids();
      const p = await open(browser, core, path, size);
      await sleep(2000);
      const fresh = [...rendererPids()].filter((pid) => !before.has(pid) && !named.has(pid));
      fresh.forEach((pid, i) => named.set(pid, fresh.length > 1 ? `${label}+${i}` : label));
      return p;
    };
    const pages = [await opened('console', '/', { width: 1280, height: 800 }),
      await opened('view', only ? `/widget?layout=${encodeURIComponent(heaviest)}&id=${encodeURIComponent(only)}` : '/view?layout=' + encodeURIComponent(heaviest),
        one ? { width: one.w, height: one.h } : { width: doc.width, height: doc.height })];
    // The shared workers (one per context, each in its page's renderer): their JS heap is the
    // renderer's too, but no page's Runtime.getHeapUsage counts it.
    const bcdp = await browser.newBrowserCDPSession();
    const asked = new Map();
    let nextId = 0;
    bcdp.on('Target.receivedMessageFromTarget', ({ message }) => {
      const m = JSON.parse(message);
      if (asked.has(m.id)) asked.get(m.id)(m.result || {});
      asked.delete(m.id);
    });
    const askWorker = (sessionId, method) => new Promise((resolve) => {
      const id = ++nextId;
      asked.set(id, resolve);
      bcdp.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method }) });
    });
    const { targetInfos } = await bcdp.send('Target.getTargets');
    const workers = [];
    for (const t of targetInfos.filter((i) => i.type === 'shared_worker')) {
      workers.push((await bcdp.send('Target.attachToTarget', { targetId: t.targetId, flatten: false })).sessionId);
    }
    const workerHeaps = async () => {
      const out = [];
      for (const w of workers) {
        await askWorker(w, 'HeapProfiler.collectGarbage');
        const h = await askWorker(w, 'Runtime.getHeapUsage');
        out.push(`${(h.usedSize / 1048576).toFixed(1)}/${(h.totalSize / 1048576).toFixed(1)}`);
      }
      return out.join(' ');
    };
    const gamesOf = (page) => page.evaluate(async () => {
      const { liveSource } = await import('/ui/live-source.js');
      const st = liveSource.machine(1).stats;
      return st ? st.games : 0;
    });
    // Each page's JS heap and DOM nodes after a collection, and every renderer's RSS (each page
    // has a context, so a renderer, of its own; the shared worker has its own as well).
    const sample = async () => {
      const per = [];
      for (const p of pages) {
        await p.cdp.send('HeapProfiler.collectGarbage');
        const heap = await p.cdp.send('Runtime.getHeapUsage');
        const dom = await p.cdp.send('Memory.getDOMCounters');
        per.push({ heapMb: heap.usedSize / 1048576, totalMb: heap.totalSize / 1048576, nodes: dom.nodes });
      }
      const rss = [...processes()].filter(([, i]) => /--type=renderer/.test(i.cmd))
        .map(([pid, i]) => ({ pid, name: named.get(pid) || 'other', mb: i.rssKb / 1024, ...smaps(pid) }))
        .sort((x, y) => y.mb - x.mb);
      return { g: await gamesOf(pages[0].page), per, rss, workers: await workerHeaps() };
    };
    const line = (s) => console.log(String(s.g).padStart(6) + s.per.map((p) => `${p.heapMb.toFixed(1)}/${p.totalMb.toFixed(1)}`.padStart(11) + String(p.nodes).padStart(7)).join('')
      + `   workers ${s.workers}   ` + s.rss.map((r) => `${r.name} ${r.mb.toFixed(0)} (anon ${r.anon.toFixed(0)}, file ${r.file.toFixed(0)}, shmem ${r.shmem.toFixed(0)})`).join(', '));
    console.log('games  console heap used/total MB, nodes  view heap used/total MB, nodes   shared workers\' heap used/total MB   renderer RSS MB (PSS of it anonymous, file, shared memory), largest first');
    // Chromium's own accounting at the start and the end, to tell what grew.
    const dumps = await memoryDumps(browser);
    const first = await sample();
    const d0 = await dumps.take();
    line(first);
    let s = first;
    while (s.g < games) {
      await sleep(20000);
      s = await sample();
      line(s);
    }
    const d1 = await dumps.take();
    for (const r of s.rss.filter((x) => x.name !== 'other' && d1.has(x.pid))) {
      console.log(`  ${r.name} (pid ${r.pid}), grew most: ` + grewMost(d0, d1, r.pid).map(([k, a, b]) => `${k} ${a.toFixed(1)} → ${b.toFixed(1)}`).join(', ') + ' MB');
    }
    const grew = s.rss.map((r) => `${r.name} ${(r.mb - (first.rss.find((f) => f.pid === r.pid)?.mb ?? 0)).toFixed(0)}`).join(', ');
    console.log(`renderers grew by ${grew} MB; JS heap: console ${(s.per[0].heapMb - first.per[0].heapMb).toFixed(1)} MB, view ${(s.per[1].heapMb - first.per[1].heapMb).toFixed(1)} MB`);
  } finally {
    await browser.close();
    await core.stop();
  }
}

if (mode === 'desk') await desk(opt('seconds', 60));
else if (mode === 'big') await big(opt('seconds', 180), opt('speed', 1));
else if (mode === 'memory') await memory(opt('games', 50000));
else {
  console.error('usage: node bench/desk_bench.mjs desk|big|memory [--seconds N] [--games N]');
  process.exit(2);
}
