// The shipped layouts fit their boxes: each at its own size, on a day with 6 payout classes and
// on a longer one with 16, no text element reaches past its widget's box or is cut at its side,
// and no table row is cut — read from element rectangles. Screenshots of each are kept as
// artifacts (build/browser-artifacts/). The slump graph labels 3 to 6 X lines on days of 1,000,
// 6,000 and 50,000 games.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { dayMachineFile } from '../fixtures/days/days.mjs';
import { LAYOUTS_DIR } from '../../tools/layouts/make-layouts.mjs';
import { newWidget } from '../../rxq7counter/web/lib/editor-edits.js';
import { WIDGET_TYPES } from '../../rxq7counter/web/lib/widget-types.js';
import { REPLAY, notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const NAMES = ['dodara風', 'OBS_オリジナル', 'OBS_サイドパネル', 'OBS_下部バー', 'OBS_縦配信'];
const FILE = { 'dodara風': 'dodara', 'OBS_オリジナル': 'obs-original', 'OBS_サイドパネル': 'obs-side', 'OBS_下部バー': 'obs-bottom', 'OBS_縦配信': 'obs-vertical' };
const shipped = (name) => JSON.parse(readFileSync(LAYOUTS_DIR + name + '.json', 'utf8'));

// Payout classes by how often they come, most first; a day with n classes has hits in the first n.
const CLASS_ORDER = [0, 3, 8, 2, 15, 1, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16];

/** A day's machine file of `games` games whose payouts fall into `classes` classes. */
function dayWithClasses(games, classes) {
  const day = dayMachineFile(games, { replay: REPLAY });
  const payouts = Array(17).fill(0);
  CLASS_ORDER.slice(0, classes).forEach((c, i) => { payouts[c] = Math.max(1, Math.round(games / (2 + i * i))); });
  day.file.state.payouts = payouts;
  day.file.settings.name = classes + '種の日';
  return day.file;
}

const DAYS = [['6 classes', 1000, 6], ['16 classes', 6000, 16]];
const GRAPH_DAYS = [1000, 6000, 50000];

let core;
let browser;
let ctx;
before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launch();
  ctx = await newContext(browser);
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  for (const [, games, classes] of DAYS) {
    writeFileSync(join(core.dir, 'saves', `classes-${classes}.json`), JSON.stringify(dayWithClasses(games, classes)));
  }
  for (const games of GRAPH_DAYS) {
    writeFileSync(join(core.dir, 'saves', `games-${games}.json`), JSON.stringify(dayMachineFile(games, { replay: REPLAY }).file));
  }
  const graphs = await core.post('/api/layout?name=graphs', {
    version: 1, name: 'graphs', width: 1280, height: 720, bg: '#101820', machine: 1,
    widgets: [
      { id: 'wide', type: 'graph', x: 0, y: 0, w: 1280, h: 300, p: {} },
      { id: 'narrow', type: 'graph', x: 0, y: 320, w: 360, h: 200, p: { axisSize: 20 } },
    ],
  });
  assert.equal(graphs.status, 200, await graphs.text());
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

/**
 * Every palette type as the palette adds it to a transparent layout (its size and first
 * properties), set out in rows, then a history and a payout table made small after adding.
 */
function paletteLayout() {
  const doc = { version: 1, name: 'palette', width: 1920, height: 1600, bg: 'transparent', machine: 1, widgets: [] };
  let x = 0;
  let y = 0;
  let rowH = 0;
  const add = (type, size) => {
    const w = newWidget(doc, type, 0, 0);
    if (size) [w.w, w.h] = size;
    if (x + w.w > doc.width) [x, y, rowH] = [0, y + rowH + 10, 0];
    [w.x, w.y] = [x, y];
    x += w.w + 10;
    rowH = Math.max(rowH, w.h);
    doc.widgets.push(w);
  };
  for (const type of WIDGET_TYPES) add(type);
  add('history', [300, 110]);
  add('payout', [200, 160]);
  return doc;
}

/**
 * What does not fit, in the page: per widget, every element with text of its own that reaches
 * past the widget's inner box or is wider than its own clipped box, and every table row that
 * reaches past the inner box.
 */
function misfits() {
  const out = [];
  for (const w of document.querySelectorAll('.stage .widget')) {
    if (w.offsetWidth === 0) continue;
    const cs = getComputedStyle(w);
    const r = w.getBoundingClientRect();
    const box = {
      l: r.left + parseFloat(cs.borderLeftWidth) - 0.5, t: r.top + parseFloat(cs.borderTopWidth) - 0.5,
      r: r.right - parseFloat(cs.borderRightWidth) + 0.5, b: r.bottom - parseFloat(cs.borderBottomWidth) + 0.5,
    };
    const outside = (e) => {
      const q = e.getBoundingClientRect();
      return q.width > 0 && q.height > 0 && (q.left < box.l || q.top < box.t || q.right > box.r || q.bottom > box.b);
    };
    const name = (e) => w.dataset.id + ' ' + e.tagName.toLowerCase() + (e.className ? '.' + e.className : '') + ' "' + e.textContent.slice(0, 20) + '"';
    for (const tr of w.querySelectorAll('tr')) if (outside(tr)) out.push('row past the box: ' + name(tr));
    for (const e of w.querySelectorAll('*')) {
      const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
      if (!own || getComputedStyle(e).visibility === 'hidden') continue;
      if (outside(e)) out.push('text past the box: ' + name(e));
      else if (e.scrollWidth > e.clientWidth + 1 && e.clientWidth > 0 && getComputedStyle(e).overflowX !== 'visible') out.push('text cut at its side: ' + name(e));
    }
  }
  return out;
}

for (const [dayName, , classes] of DAYS) {
  test(`every shipped layout fits its boxes on a day with ${dayName}`, { skip }, async () => {
    const res = await core.post(`/api/load?m=1&name=classes-${classes}`);
    assert.equal(res.status, 200, await res.text());
    for (const name of NAMES) {
      const doc = shipped(name);
      const page = await newPage(ctx);
      await page.setViewportSize({ width: doc.width, height: doc.height });
      await page.goto(core.url('/view?layout=' + encodeURIComponent(name)));
      await page.waitForFunction((n) => document.body.hasAttribute('data-infos')
        && document.querySelectorAll('.stage .widget').length === n
        && [...document.querySelectorAll('.stage .w-payout, .stage .w-history')].every((e) => e.querySelector('tbody tr'))
        && document.fonts.status === 'loaded', doc.widgets.length, WAIT);
      assert.deepEqual(await page.evaluate(misfits), [], `${name} on a day with ${dayName}`);
      await shot(page, `fit-${FILE[name]}-${classes}`);
      assert.deepEqual(page.errors, [], name);
      await page.close();
    }
  });
}

test('the slump graph labels 3 to 6 round X lines on days of 1,000, 6,000 and 50,000 games', { skip }, async () => {
  const page = await newPage(ctx);
  await page.setViewportSize({ width: 1280, height: 720 });
  for (const games of GRAPH_DAYS) {
    const res = await core.post(`/api/load?m=1&name=games-${games}`);
    assert.equal(res.status, 200, await res.text());
    if (games === GRAPH_DAYS[0]) await page.goto(core.url('/view?layout=graphs'));
    const infos = await page.waitForFunction((g) => {
      const read = (id) => {
        const e = document.querySelector(`[data-id="${id}"][data-graph]`);
        return e && JSON.parse(e.getAttribute('data-graph'));
      };
      const all = [read('wide'), read('narrow')];
      return all.every((i) => i && i.x >= g) && all.every((i) => i.x < g * 1.2 + 500) ? all : null;
    }, games, WAIT).then((h) => h.jsonValue());
    for (const [id, info] of [['wide', infos[0]], ['narrow', infos[1]]]) {
      const n = info.xLabels.length;
      assert.ok(n >= 3 && n <= 6, `${id} at ${games} G: ${info.xLabels}`);
      const lead = info.xStep / 10 ** Math.floor(Math.log10(info.xStep));
      assert.ok([1, 2, 2.5, 5].includes(lead), `${id} at ${games} G: step ${info.xStep}`);
      const values = info.xLabels.map((l) => Number(l.slice(0, -1)));
      const gap = values[1] - values[0];
      assert.ok(values.every((v, i) => v % info.xStep === 0 && (i === 0 || v - values[i - 1] === gap)), `${id}: ${info.xLabels}`);
      assert.ok(values[0] <= gap && values[n - 1] + info.xStep > info.x - 1e-9, `${id}: labels from the start to the end of the axis: ${info.xLabels}`);
    }
    await shot(page, `graph-axis-${games}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('every palette type with its first properties, and tables made small, show no cut text', { skip }, async () => {
  const res = await core.post('/api/load?m=1&name=classes-16');
  assert.equal(res.status, 200, await res.text());
  const doc = paletteLayout();
  assert.ok(doc.widgets.every((w) => w.y + w.h <= doc.height), 'the palette layout holds every widget');
  const saved = await core.post('/api/layout?name=palette', doc);
  assert.equal(saved.status, 200, await saved.text());
  const page = await newPage(ctx);
  await page.setViewportSize({ width: doc.width, height: doc.height });
  await page.goto(core.url('/view?layout=palette'));
  await page.waitForFunction((n) => document.body.hasAttribute('data-infos')
    && document.querySelectorAll('.stage .widget').length === n
    && [...document.querySelectorAll('.stage .w-payout, .stage .w-history')].every((e) => e.querySelector('tbody tr'))
    && document.fonts.status === 'loaded', doc.widgets.length, WAIT);
  assert.deepEqual(await page.evaluate(misfits), []);
  // The ceiling counter without a ceiling says so, in its normal colour.
  const tenjo = doc.widgets.find((w) => w.type === 'tenjo').id;
  const said = await page.$eval(`[data-id="${tenjo}"] .sb-text`, (e) => [e.textContent, getComputedStyle(e).color]);
  assert.deepEqual(said, ['天井未設定', 'rgb(34, 255, 68)']);
  await shot(page, 'palette-defaults');
  // The ranking board asks a ranking that is not set up here.
  assert.deepEqual(page.errors.filter((e) => !e.includes('/api/rank/board?')), []);
  await page.close();
});
