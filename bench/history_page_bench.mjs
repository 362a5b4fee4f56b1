// The history page over ten years of four machines (14,600 sessions): the time from opening the
// page to its first month drawn, and a month change (two range queries, the calendar, totals,
// both lines), measured inside the page from the press to the drawn month, median of 11.
//   KVR_HISTORY_OUT=/tmp/h build/bench/history_bench && node bench/history_page_bench.mjs /tmp/h
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { notBuilt, startCore } from '../tests/pages/core.mjs';
import { launch, newContext, newPage } from '../tests/browser/browser.mjs';

const from = process.argv[2];
if (notBuilt || !from) {
  console.error(notBuilt || 'usage: node bench/history_page_bench.mjs <folder holding history.sqlite3>');
  process.exit(2);
}

const core = await startCore({ files: { 'history.sqlite3': readFileSync(join(from, 'history.sqlite3')) } });
const browser = await launch();
const page = await newPage(await newContext(browser));
await page.setViewportSize({ width: 1920, height: 1080 });

const t0 = Date.now();
await page.goto(core.url('/history?month=2021-06'));
await page.waitForFunction(() => document.body.dataset.ready === '1', null, { timeout: 60000 });
const first = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(performance.now()))));
const open = Date.now() - t0;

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
console.log(`history page: first month drawn ${first.toFixed(0)} ms after navigation start (${open} ms wall from goto)`);
console.log(`history page: month change median ${times[5].toFixed(1)} ms, max ${times[10].toFixed(1)} ms`);
console.log(`sessions in the year shown: ${await page.evaluate(() => document.querySelectorAll('td.day.played').length)} days played this month`);
await browser.close();
await core.stop();
