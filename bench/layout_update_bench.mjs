// What one live update costs each shipped layout in Chromium: the 20,000-game day is loaded into
// machine 1 of a core whose demo simulator keeps counting on it, each layout is opened in /view
// at its own size, and over a window (60 s by default) the page's JavaScript time (CDP
// Performance.getMetrics ScriptDuration) is divided by the data deliveries its stage received;
// so is the CPU time of every browser process (browser, renderer, GPU, the shared worker; user +
// system from /proc) over the same window: what an update costs the machine, not only its script.
// With --profile, a CPU profile of the renderer is taken over the window (its sampling adds to the
// script time measured): the functions with the most self time are printed and the profile is
// written to bench-profile-<layout>.cpuprofile in the temporary folder.
// With --trace S, a trace of S more seconds (categories in bench/trace_split.mjs, every process)
// splits the time per update into script, style, layout, paint, raster, compositor and display.
//   node bench/layout_update_bench.mjs [--seconds 60] [--layout NAME]... [--trace 10] [--still]
//     [--profile] [--every-frame] [--trace-out FILE]
// (--still opens the views with motion=0, to tell the cost of motion from the rest)
// (needs build/bin/kvr-core, kvr-replay and a Chromium; figures in docs/PERFORMANCE.md)
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { join } from 'node:path';

import { dayMachineFile } from '../tests/fixtures/days/days.mjs';
import { REPLAY, notBuilt } from '../tests/pages/core.mjs';
import { launch, newContext, newPage, noBrowser } from '../tests/browser/browser.mjs';
import { startDemoCore } from '../tests/browser/demo-core.mjs';
import { LAYOUTS_DIR, LAYOUT_ORDER } from '../tools/layouts/make-layouts.mjs';
import { TICK, browserTicks, byKind, ticks } from './proc_cpu.mjs';
import { TRACE_CATEGORIES, countFrames, splitTrace } from './trace_split.mjs';

if (notBuilt || noBrowser) {
  console.error(notBuilt || noBrowser);
  process.exit(2);
}

const args = process.argv.slice(2);
let seconds = 60;
let traceSeconds = 0;
let still = false;
let profile = false;
let everyFrame = false; // --every-frame: each change drawn in the next frame, unpaced (lib/delivery-pace.js)
let traceOut = ''; // --trace-out FILE keeps the trace (of the last layout) for a closer look
const only = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--seconds') seconds = Number(args[++i]);
  else if (args[i] === '--layout') only.push(args[++i]);
  else if (args[i] === '--trace') traceSeconds = Number(args[++i]);
  else if (args[i] === '--still') still = true;
  else if (args[i] === '--profile') profile = true;
  else if (args[i] === '--every-frame') everyFrame = true;
  else if (args[i] === '--trace-out') traceOut = args[++i];
}
const names = only.length ? only : LAYOUT_ORDER;
const GAMES = 20000;
const AIM_MS = 4;

// The functions with the most self time of a CDP CPU profile, by name and place.
function printProfile(name, prof) {
  const file = join(tmpdir(), `bench-profile-${name}.cpuprofile`);
  writeFileSync(file, JSON.stringify(prof));
  const dt = new Map();
  const { samples, timeDeltas } = prof;
  for (let i = 0; i < samples.length; i++) dt.set(samples[i], (dt.get(samples[i]) || 0) + (timeDeltas[i] || 0));
  const self = new Map();
  let total = 0;
  for (const n of prof.nodes) {
    const us = dt.get(n.id) || 0;
    const f = n.callFrame;
    if (f.functionName === '(idle)' || f.functionName === '(program)') continue;
    total += us;
    const key = `${f.functionName || '(anonymous)'} ${f.url.replace(/^.*\//, '')}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) || 0) + us);
  }
  const top = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 30);
  console.log(`  profile (${file}): ${(total / 1000).toFixed(0)} ms sampled outside idle; most self time:`);
  for (const [k, us] of top) console.log(`    ${(us / 1000).toFixed(1).padStart(8)} ms ${((100 * us) / total).toFixed(1).padStart(5)} %  ${k}`);
}

const core = await startDemoCore();
const browser = await launch();
try {
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  writeFileSync(join(core.dir, 'saves', `day-${GAMES}.json`), JSON.stringify(dayMachineFile(GAMES, { replay: REPLAY }).file));
  const res = await core.post(`/api/load?m=1&name=day-${GAMES}`);
  if (!res.ok) throw new Error('load: ' + (await res.text()));
  // Counting must run for the demo's lines to count on the loaded day.
  const started = await core.post('/api/cmd', { m: 1, cmd: 'start' });
  if (!started.ok) throw new Error('start: ' + (await started.text()));

  console.log(`layout update cost, ${GAMES}-game day + demo counting, ${seconds} s per layout, ${cpus()[0].model} × ${cpus().length}`);
  console.log('layout'.padEnd(20) + 'updates'.padStart(9) + 'script ms'.padStart(11) + 'ms/update'.padStart(11) + 'all ms/upd'.padStart(12) + '  games');
  const rows = [];
  for (const name of names) {
    const doc = JSON.parse(readFileSync(LAYOUTS_DIR + name + '.json', 'utf8'));
    const ctx = await newContext(browser, { viewport: { width: doc.width, height: doc.height } });
    const page = await newPage(ctx);
    await page.goto(core.url('/view?layout=' + encodeURIComponent(name) + (still ? '&motion=0' : '')));
    await page.waitForFunction((n) => document.querySelectorAll('.stage .widget').length === n
      && [...document.querySelectorAll('.stage .w-value')].some((e) => /\d/.test(e.textContent)), doc.widgets.length, { timeout: 30000 });
    // Count what the stage is handed: one delivery per animation frame with changed machines.
    await page.evaluate(async (unpaced) => {
      const { liveSource } = await import('/ui/live-source.js');
      window.__updates = 0;
      liveSource.onData(() => { window.__updates++; });
      if (unpaced) (await import('/ui/live-store.js')).DC.schedule = (fn) => requestAnimationFrame(fn);
    }, everyFrame);
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      return metrics.find((m) => m.name === 'ScriptDuration').value;
    };
    const gamesNow = () => page.evaluate(async () => {
      const { liveSource } = await import('/ui/live-source.js');
      const rec = liveSource.machine(1);
      return rec && rec.stats ? rec.stats.games : 0;
    });
    if (profile) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    const g0 = await gamesNow();
    const s0 = await metric();
    const u0 = await page.evaluate(() => window.__updates);
    const t0 = ticks().browser;
    const k0 = browserTicks();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const k1 = browserTicks();
    const t1 = ticks().browser;
    const s1 = await metric();
    const u1 = await page.evaluate(() => window.__updates);
    const g1 = await gamesNow();
    if (profile) printProfile(name, (await cdp.send('Profiler.stop')).profile);
    const updates = u1 - u0;
    const scriptMs = (s1 - s0) * 1000;
    const per = updates > 0 ? scriptMs / updates : NaN;
    const all = updates > 0 ? ((t1 - t0) * 1000) / TICK / updates : NaN;
    rows.push({ name, updates, scriptMs, per, all, games: [g0, g1], errors: page.errors.length });
    console.log(name.padEnd(20) + String(updates).padStart(9) + scriptMs.toFixed(0).padStart(11) + per.toFixed(2).padStart(11) + all.toFixed(2).padStart(12)
      + `  ${g0} → ${g1}` + (per < AIM_MS ? '' : '  over the aim') + (page.errors.length ? `  (${page.errors.length} page errors)` : ''));
    if (updates > 0) {
      const { kinds, renderers } = byKind(k0, k1, seconds);
      const msPer = (v) => ((v * seconds * 10) / updates).toFixed(2);
      console.log('  all ms/upd per process kind: ' + Object.entries(kinds).map(([k, v]) => `${k} ${msPer(v)}`).join(', ')
        + `; renderers ${renderers.map(([, v]) => msPer(v)).join(', ')}`);
    }
    if (traceSeconds > 0) {
      await browser.startTracing(page, { categories: TRACE_CATEGORIES });
      const v0 = await page.evaluate(() => window.__updates);
      await new Promise((r) => setTimeout(r, traceSeconds * 1000));
      const v1 = await page.evaluate(() => window.__updates);
      const raw = (await browser.stopTracing()).toString();
      if (traceOut) writeFileSync(traceOut, raw);
      const trace = JSON.parse(raw);
      const split = splitTrace(trace.traceEvents || []);
      const n = Math.max(1, v1 - v0);
      console.log(`  traced ${v1 - v0} updates, ms per update: ` + Object.entries(split).map(([k, v]) => `${k} ${(v / n).toFixed(2)}`).join(', ')
        + `; sum ${(Object.values(split).reduce((a, b) => a + b, 0) / n).toFixed(2)}`);
      const frames = countFrames(trace.traceEvents || []);
      console.log('  frames per update: ' + Object.entries(frames.all).map(([k, v]) => `${k} ${(v / n).toFixed(2)}`).join(', '));
    }
    await ctx.close();
  }
  const worst = rows.reduce((a, b) => (b.per > a.per ? b : a), rows[0]);
  console.log(`worst: ${worst.name} ${worst.per.toFixed(2)} ms per update (aim: under ${AIM_MS} ms)`);
} finally {
  await browser.close();
  await core.stop();
}
