// The history page over ten years of four machines (14,600 sessions): the time from opening the
// page in a fresh browser to its first month drawn (calendar, totals, both lines and the lifetime
// table: the frame after the page says it is ready), median of several opens, each in a browser
// of its own; where that time goes (the page's answer, the modules, the archive's answers, the
// drawing); the same open beside a console already shown (as the console's menu opens it); and a month change (two range queries, the calendar, totals, both lines), measured
// inside the page from the press to the drawn month, median of 11.
//   KVR_HISTORY_OUT=/tmp/h build/bench/history_bench && node bench/history_page_bench.mjs /tmp/h [opens]
//
// The drawn time is taken by the page's own observer (an init script), not by polling from the
// driver, whose injected script would run on the page's thread inside the measured time.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { notBuilt, startCore } from '../tests/pages/core.mjs';
import { launch, newContext, newPage } from '../tests/browser/browser.mjs';

const from = process.argv[2];
const opens = Number(process.argv[3]) || 7;
if (notBuilt || !from) {
  console.error(notBuilt || 'usage: node bench/history_page_bench.mjs <folder holding history.sqlite3> [opens]');
  process.exit(2);
}

// In the page before its own scripts: the frame after data-ready="1", and the phases of the load
// from the resource timings, all in ms after navigation start.
const DRAWN_SCRIPT = `(() => {
  const mo = new MutationObserver(() => {
    if (!document.body || document.body.dataset.ready !== '1') return;
    mo.disconnect();
    requestAnimationFrame(() => {
      const drawn = performance.now();
      const res = performance.getEntriesByType('resource');
      const end = (f) => Math.max(0, ...res.filter(f).map((e) => e.responseEnd));
      const api = (e) => new URL(e.name).pathname.startsWith('/api/');
      const asked = Math.min(...res.filter(api).map((e) => e.startTime));
      const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
      window.__kvrOpen = {
        html: performance.getEntriesByType('navigation')[0].responseEnd,
        // the styles and modules asked for before the first answer (not those loaded after)
        modules: end((e) => /[.](js|css)$/.test(new URL(e.name).pathname) && e.startTime < asked),
        shell: paint ? paint.startTime : 0,
        answersAsked: asked,
        answers: end(api),
        drawn,
        requests: res.length,
      };
      console.log('kvr-drawn');
    });
  });
  mo.observe(document, { subtree: true, attributes: true, attributeFilter: ['data-ready'] });
})();`;

const core = await startCore({ files: { 'history.sqlite3': readFileSync(join(from, 'history.sqlite3')) } });

async function openOnce(keep) {
  const browser = await launch();
  const context = await newContext(browser);
  await context.addInitScript({ content: DRAWN_SCRIPT });
  const page = await newPage(context);
  await page.setViewportSize({ width: 1920, height: 1080 });
  const drawn = page.waitForEvent('console', { predicate: (m) => m.text() === 'kvr-drawn', timeout: 60000 });
  await page.goto(core.url('/history?month=2021-06'));
  await drawn;
  const t = await page.evaluate(() => window.__kvrOpen);
  if (page.errors.length) throw new Error(page.errors.join('\n'));
  if (keep) return { t, browser, page };
  await browser.close();
  return { t };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = [];
let last;
for (let i = 0; i < opens; i++) {
  const r = await openOnce(i === opens - 1);
  runs.push(r.t);
  last = r;
}
const m = (k) => median(runs.map((t) => t[k])).toFixed(0);
const drawnAll = runs.map((t) => t.drawn).sort((a, b) => a - b);
console.log(`history page: first month drawn, median of ${opens} fresh browsers ${m('drawn')} ms after navigation start ` +
  `(${drawnAll.map((v) => v.toFixed(0)).join(' ')})`);
console.log(`  medians: page answered ${m('html')} ms, styles and modules in ${m('modules')} ms, ` +
  `first paint ${m('shell')} ms, answers asked ${m('answersAsked')} ms and in ${m('answers')} ms, drawn ${m('drawn')} ms`);

// As the console opens it (ファイル → 履歴カレンダー): a new window of the browser that already
// shows the console, so the browser and its renderer start are not in the time; the page's own
// files are fetched again every time (they are served no-store).
{
  const browser = await launch();
  const context = await newContext(browser);
  await context.addInitScript({ content: DRAWN_SCRIPT });
  const consolePage = await newPage(context);
  await consolePage.goto(core.url('/'));
  await consolePage.waitForLoadState('load');
  const warm = [];
  for (let i = 0; i < opens; i++) {
    const page = await newPage(context);
    await page.setViewportSize({ width: 1920, height: 1080 });
    const drawn = page.waitForEvent('console', { predicate: (msg) => msg.text() === 'kvr-drawn', timeout: 60000 });
    await page.goto(core.url('/history?month=2021-06'));
    await drawn;
    warm.push(await page.evaluate(() => window.__kvrOpen));
    if (page.errors.length) throw new Error(page.errors.join('\n'));
    await page.close();
  }
  const w = (k) => median(warm.map((t) => t[k])).toFixed(0);
  console.log(`history page: opened beside the console, median of ${opens} ${w('drawn')} ms after navigation start ` +
    `(${warm.map((t) => t.drawn).sort((a, b) => a - b).map((v) => v.toFixed(0)).join(' ')}); ` +
    `styles and modules in ${w('modules')} ms, answers in ${w('answers')} ms`);
  await browser.close();
}

const { page, browser } = last;
const monthChange = () => page.evaluate((step) => new Promise((resolve) => {
  const loads = Number(document.body.dataset.loads);
  const t = performance.now();
  const mo = new MutationObserver(() => {
    if (Number(document.body.dataset.loads) > loads) {
      mo.disconnect();
      requestAnimationFrame(() => resolve(performance.now() - t));
    }
  });
  mo.observe(document.body, { attributes: true });
  document.getElementById(step).click();
}), 'next');
const times = [];
for (let i = 0; i < 11; i++) times.push(await monthChange());
times.sort((a, b) => a - b);
console.log(`history page: month change median ${times[5].toFixed(1)} ms, max ${times[10].toFixed(1)} ms`);
console.log(`days played in the last month shown: ${await page.evaluate(() => document.querySelectorAll('td.day.played').length)}`);
await browser.close();
await core.stop();
