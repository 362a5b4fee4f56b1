// The five shipped layouts and the console's extra layout in /view against the real core with the
// demo counting: every widget on the stage, live numbers, no console error, the data name and
// the machine box; the status words, gain badge and countdown during a BIG; screenshots of each
// over white, black and a busy picture, at 1280 × 720, in a BIG, and of the extra layout, kept as
// artifacts (build/browser-artifacts/). Waits are on the DOM.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { dayMachineFile } from '../fixtures/days/days.mjs';

import { LAYOUTS_DIR } from '../../tools/layouts/make-layouts.mjs';
import { buildExtraLayout, EXTRA_LAYOUT } from '../../rxq7counter/web/lib/extra-layout.js';
import { REPLAY, notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';
import { startDemoCore } from './demo-core.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const NAMES = ['dodara風', 'OBS_オリジナル', 'OBS_サイドパネル', 'OBS_下部バー', 'OBS_縦配信'];
const shipped = (name) => JSON.parse(readFileSync(LAYOUTS_DIR + name + '.json', 'utf8'));
const view = (name, query = '') => '/view?layout=' + encodeURIComponent(name) + query;
// Artifact names in ASCII.
const FILE = { 'dodara風': 'dodara', 'OBS_オリジナル': 'obs-original', 'OBS_サイドパネル': 'obs-side', 'OBS_下部バー': 'obs-bottom', 'OBS_縦配信': 'obs-vertical', [EXTRA_LAYOUT]: 'fullscreen-no-obs' };
const SETTINGS = { name: '配信テスト', machineName: 'デモ機', makerName: 'KORVAN' };

// A busy picture in CSS: stripes of light, dark and saturated colours under a few bright spots.
const BUSY = 'radial-gradient(circle at 30% 40%, rgba(255,255,255,0.9) 0 60px, transparent 61px), '
  + 'radial-gradient(circle at 70% 70%, rgba(0,0,0,0.9) 0 90px, transparent 91px), '
  + 'repeating-linear-gradient(35deg, #ffffff 0 18px, #e02828 18px 36px, #101010 36px 54px, #30c040 54px 72px, #ffd800 72px 90px, #2060ff 90px 108px)';

let core;
let browser;
before(async () => {
  if (skip) return;
  core = await startDemoCore();
  const res = await core.post('/api/settings?m=1', SETTINGS);
  assert.equal(res.status, 200, await res.text());
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

// True once the stage shows the layout's widgets and a value widget shows digits from the core.
const drawnPredicate = ([count]) => {
  const ws = document.querySelectorAll('.stage .widget');
  const games = [...document.querySelectorAll('.stage .w-value')].find((e) => /\d/.test(e.textContent));
  return location.pathname === '/view' && !!document.body && document.body.hasAttribute('data-infos') && ws.length === count && !!games;
};

async function openView(ctx, name, query = '') {
  const page = await newPage(ctx);
  await page.goto(core.url(view(name, query)));
  await page.waitForFunction(drawnPredicate, [shipped(name).widgets.length], WAIT);
  return page;
}

test('each shipped layout draws all its widgets on live demo data in /view without an error', { skip }, async () => {
  for (const name of NAMES) {
    const d = shipped(name);
    const ctx = await newContext(browser, { viewport: { width: d.width, height: d.height } });
    const page = await openView(ctx, name);
    assert.equal(await page.isVisible('#msg'), false, name);
    // The numbers move on with the demo.
    const games = d.widgets.find((w) => w.type === 'value' && w.p.field === 'games');
    const sel = `[data-id="${games.id}"] .tl-text`;
    await page.waitForFunction((s) => /^\d+$/.test(document.querySelector(s).textContent), sel, WAIT);
    const first = await page.$eval(sel, (e) => e.textContent);
    await page.waitForFunction(([s, was]) => document.querySelector(s).textContent !== was, [sel, first], WAIT);
    const size = await page.$eval('.stage', (e) => [e.offsetWidth, e.offsetHeight]);
    assert.deepEqual(size, [d.width, d.height], name);
    if (name === 'OBS_サイドパネル') {
      const title = d.widgets.find((w) => w.type === 'label');
      await page.waitForFunction(([id, text]) => document.querySelector(`[data-id="${id}"]`).textContent === text, [title.id, SETTINGS.name], WAIT);
    }
    const box = d.widgets.find((w) => w.type === 'machinebox');
    if (box) {
      await page.waitForFunction((id) => {
        const e = document.querySelector(`[data-id="${id}"]`);
        return getComputedStyle(e).visibility !== 'hidden' && e.textContent.includes('デモ機');
      }, box.id, WAIT);
    }
    await shot(page, 'layout-' + FILE[name]);
    assert.deepEqual(page.errors, [], name);
    await ctx.close();
  }
});

test('the overlays read over white, black and a busy picture, and fit a 1280 × 720 window', { skip }, async () => {
  for (const name of NAMES) {
    const d = shipped(name);
    const ctx = await newContext(browser, { viewport: { width: d.width, height: d.height } });
    const page = await newPage(ctx);
    await page.goto(core.url('/fonts/OFL.txt'));
    await page.setContent('<!doctype html><html><body style="margin:0"><iframe id="v" style="border:0;display:block"></iframe></body></html>');
    await page.$eval('#v', (f, [src, w, h]) => { f.style.width = w + 'px'; f.style.height = h + 'px'; f.src = src; }, [view(name), d.width, d.height]);
    const frame = await (await page.$('#v')).contentFrame();
    await frame.waitForFunction(drawnPredicate, [d.widgets.length], WAIT);
    for (const [bg, what] of [['#ffffff', 'white'], ['#000000', 'black'], [BUSY, 'busy']]) {
      await page.$eval('body', (b, v) => { b.style.background = v; }, bg);
      await shot(page, `layout-${FILE[name]}-over-${what}`);
    }
    assert.deepEqual(page.errors, [], name);
    await ctx.close();

    // Fitted to a 1280 × 720 window (a 720p scene in streaming software).
    const small = await newContext(browser, { viewport: { width: 1280, height: 720 } });
    const fitted = await openView(small, name, '&fit=1&bg=' + (d.bg === 'transparent' ? '3a4a5a' : 'transparent'));
    const r = await fitted.$eval('.stage', (e) => e.getBoundingClientRect().toJSON());
    const scale = Math.min(1280 / d.width, 720 / d.height);
    assert.ok(Math.abs(r.width - d.width * scale) < 1 && Math.abs(r.height - d.height * scale) < 1, `${name} fitted: ${r.width} × ${r.height}`);
    await shot(fitted, `layout-${FILE[name]}-1280x720`);
    assert.deepEqual(fitted.errors, [], name);
    await small.close();
  }
});

test('the extra layout made from the shipped overlays draws in /view, meter and graph in the middle', { skip }, async () => {
  const get = async (name) => JSON.parse(await (await core.get('/layouts/' + encodeURIComponent(name) + '.json')).text());
  const doc = buildExtraLayout(await get('OBS_オリジナル'), await get('OBS_縦配信'));
  await core.saveLayout(EXTRA_LAYOUT, doc);
  const ctx = await newContext(browser, { viewport: { width: 1920, height: 1080 } });
  const page = await newPage(ctx);
  await page.goto(core.url(view(EXTRA_LAYOUT)));
  await page.waitForFunction(drawnPredicate, [doc.widgets.length], WAIT);
  // The meter has drawn its columns, the graph its canvas, the new rows their numbers.
  await page.waitForSelector('[data-id="fsm"][data-meter]', WAIT);
  await page.waitForSelector('[data-id="graph106"][data-graph]', WAIT);
  await page.waitForFunction(() => /^\d+$/.test(document.querySelector('[data-id="fsv0"] .tl-text').textContent), null, WAIT);
  const at = await page.$eval('[data-id="fsm"]', (e) => e.getBoundingClientRect().toJSON());
  assert.deepEqual([at.x, at.y, at.width, at.height], [392, 616, 1136, 444]);
  assert.equal(await page.$eval('.stage', (e) => getComputedStyle(e).backgroundColor), 'rgb(5, 6, 11)');
  await shot(page, 'layout-' + FILE[EXTRA_LAYOUT]);
  assert.deepEqual(page.errors, []);
  await ctx.close();
});

test('during a BIG on a stopped count the overlays show their own status words, the gain badge and the machine box', { skip }, async () => {
  // A core without the demo: a known day that ends five games into a BIG, loaded while counting
  // is stopped, so the phase stays.
  const quiet = await startCore();
  try {
    mkdirSync(join(quiet.dir, 'saves'), { recursive: true });
    writeFileSync(join(quiet.dir, 'saves', 'in-big.json'), JSON.stringify(dayMachineFile(1000, { replay: REPLAY, endInBig: true }).file));
    assert.equal((await quiet.post('/api/load?m=1&name=in-big')).status, 200);
    const cases = [
      // layout, status word (a stop word, where the layout has one, wins over the phase)
      ['OBS_下部バー', 'BIG BONUS!!'],
      ['OBS_オリジナル', 'PAUSE'],
      ['OBS_縦配信', 'PAUSE'],
    ];
    for (const [name, word] of cases) {
      const d = shipped(name);
      const ctx = await newContext(browser, { viewport: { width: d.width, height: d.height } });
      const page = await newPage(ctx);
      await page.goto(quiet.url(view(name)));
      await page.waitForFunction(drawnPredicate, [d.widgets.length], WAIT);
      const id = (pred) => d.widgets.find(pred).id;
      const status = id((w) => w.type === 'status');
      const badge = id((w) => w.p.field === 'bonusGain');
      await page.waitForFunction(([s, text]) => document.querySelector(`[data-id="${s}"]`).textContent === text, [status, word], WAIT);
      const shown = (wid) => page.$eval(`[data-id="${wid}"]`, (e) => getComputedStyle(e).visibility !== 'hidden' && getComputedStyle(e).display !== 'none');
      assert.equal(await shown(badge), true, `${name}: the gain badge in a BIG`);
      assert.match(await page.$eval(`[data-id="${badge}"] .tl-text`, (e) => e.textContent), /^\d+枚$/);
      const box = d.widgets.find((w) => w.type === 'machinebox');
      if (box) assert.equal(await shown(box.id), true, `${name}: the machine box with a machine name`);
      const gcd = d.widgets.find((w) => w.type === 'gcd');
      if (gcd) assert.equal(await shown(gcd.id), false, `${name}: no countdown runs`);
      await shot(page, `layout-${FILE[name]}-in-big`);
      assert.deepEqual(page.errors, [], name);
      await ctx.close();
    }
  } finally {
    await quiet.stop();
  }
});
