// The editor with themes and several widgets at once, in Chromium against the real core: a theme
// change restyles the widgets that follow the theme and leaves the others, on the canvas and in
// /view; an edit of three selected widgets is one undo step; no input of any widget type makes
// the browser warn. Waits are on DOM state.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { READY_THEMES } from '../../rxq7counter/web/lib/theme.js';
import { WIDGET_TYPES } from '../../rxq7counter/web/lib/widget-types.js';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const T = 'テーマ';
let core;
let browser;
let context;
before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launch();
  context = await newContext(browser, { viewport: { width: 1500, height: 900 } });
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

async function saveLayout(name, widgets, extra = {}) {
  const res = await core.post('/api/layout?name=' + encodeURIComponent(name), { version: 1, name, width: 800, height: 500, bg: 'transparent', machine: 1, grid: 10, widgets, ...extra });
  assert.equal(res.status, 200, await res.text());
}
const stored = async (name) => (await core.get('/api/layout?name=' + encodeURIComponent(name))).json();
const box = (id, type, x, y, p = {}) => ({ id, type, x, y, w: 200, h: 80, z: 0, m: 0, p });

async function editorOn(name, page) {
  const pg = page || await newPage(context);
  await pg.goto(core.url('/editor?layout=' + encodeURIComponent(name)));
  await pg.waitForFunction(() => document.body.dataset.ready === '1');
  return pg;
}

async function save(page) {
  const n = await page.evaluate(() => Number(document.body.dataset.saves || 0));
  await page.locator('#save').click();
  await page.waitForFunction((k) => Number(document.body.dataset.saves || 0) > k, n);
}

// The computed colours of the canvas's widgets: text colour of the value's text, background of the box.
const looks = (page, sel) => page.evaluate((s) => Object.fromEntries(['a', 'b', 'c'].map((id) => {
  const w = document.querySelector(`${s} [data-id="${id}"]`);
  const t = w.querySelector('.tl-text') || w;
  return [id, { color: getComputedStyle(t).color, bg: getComputedStyle(w).backgroundColor, radius: getComputedStyle(w).borderTopLeftRadius }];
})), sel);

const rgb = (hex) => `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;

test('a theme change restyles the widgets that follow the theme and leaves the others', { skip }, async () => {
  const night = READY_THEMES.find((t) => t.key === 'night').theme;
  const gold = READY_THEMES.find((t) => t.key === 'gold').theme;
  await saveLayout('themed', [
    box('a', 'value', 20, 20, { field: 'games', color: T, bg: T, radius: T }),
    box('b', 'value', 240, 20, { field: 'games', color: '#123456', bg: '#000000' }),
    box('c', 'box', 460, 20, { bg: T }),
  ], { theme: night });
  const page = await editorOn('themed');
  await page.waitForFunction(() => document.querySelectorAll('.ed-canvas .widget, #stage .widget, .stage .widget').length >= 3, null, WAIT);
  const before = await looks(page, '.stage');
  assert.equal(before.a.color, rgb(night.text));
  assert.equal(before.a.radius, night.radius + 'px');
  assert.equal(before.b.color, rgb('#123456'));
  await page.locator('#panel select[name="theme"]').selectOption('gold');
  await page.waitForFunction((c) => {
    const t = document.querySelector('.stage [data-id="a"] .tl-text');
    return t && getComputedStyle(t).color === c;
  }, rgb(gold.text), WAIT);
  const after = await looks(page, '.stage');
  assert.equal(after.a.radius, gold.radius + 'px');
  assert.equal(after.c.bg, 'rgba(24, 16, 4, 0.86)', 'the panel colour of the box');
  assert.deepEqual(after.b, before.b, 'a widget with its own colours is left as it was');
  await shot(page, 'editor-theme-gold');
  await save(page);
  const doc = await stored('themed');
  assert.deepEqual(doc.theme, gold);
  assert.equal(doc.widgets[0].p.color, T, 'the widget still follows the theme');

  // The overlay shows the same.
  const view = await newPage(context);
  await view.goto(core.url('/view?layout=themed'));
  await view.waitForFunction(() => document.querySelectorAll('.stage .widget').length === 3 && document.body.hasAttribute('data-infos'), null, WAIT);
  await view.waitForFunction(() => /\d/.test(document.querySelector('.stage [data-id="a"]').textContent), null, WAIT);
  const shown = await looks(view, '.stage');
  assert.equal(shown.a.color, rgb(gold.text));
  assert.equal(shown.b.color, rgb('#123456'));
  assert.deepEqual([page.errors, view.errors], [[], []]);
  await view.close();
  await page.close();
});

test('an edit of three selected widgets reaches all of them and is one undo step', { skip }, async () => {
  await saveLayout('three', [
    box('a', 'value', 20, 20, { field: 'games' }),
    box('b', 'value', 240, 20, { field: 'gamesSince', color: '#00ff00' }),
    box('c', 'label', 460, 20, { text: 'X' }),
  ]);
  const page = await editorOn('three');
  await page.locator('.stage').first().click({ position: { x: 700, y: 400 } });
  await page.keyboard.press('Control+a');
  await page.waitForFunction(() => /3個を選択中/.test(document.getElementById('panel').textContent), null, WAIT);
  // The value's own properties ("表示する項目") are not shared with the label; the text colour is.
  assert.equal(await page.locator('#panel [data-prop="field"]').count(), 0);
  const colour = page.locator('#panel .ed-prop[data-key="color"] input[data-prop="color"]');
  await colour.fill('#ff8800');
  await colour.press('Tab');
  await save(page);
  assert.deepEqual((await stored('three')).widgets.map((w) => w.p.color), ['#ff8800', '#ff8800', '#ff8800']);
  await page.keyboard.press('Escape');
  await page.locator('#undo').click();
  await save(page);
  assert.deepEqual((await stored('three')).widgets.map((w) => w.p.color), [undefined, '#00ff00', undefined], 'one undo step undoes all three');
  assert.equal(await page.locator('#undo').isDisabled(), true, 'it was the only step');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('no input of any widget type makes the browser warn', { skip }, async () => {
  await saveLayout('every', WIDGET_TYPES.map((type, i) => box('w' + i, type, 10 + (i % 4) * 200, 10 + Math.floor(i / 4) * 110)), { height: 500 });
  const page = await newPage(context);
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await editorOn('every', page);
  for (let i = 0; i < WIDGET_TYPES.length; i++) {
    await page.locator(`.ed-layer[data-id="w${i}"]`).click();
    await page.waitForFunction((id) => document.querySelector('#panel .ed-id') && document.querySelector('#panel .ed-id').textContent === id, 'w' + i, WAIT);
  }
  // All of them at once: the properties they share.
  await page.locator('.stage').first().click({ position: { x: 790, y: 490 } });
  await page.keyboard.press('Control+a');
  await page.waitForFunction((n) => document.getElementById('panel').textContent.includes(n + '個を選択中'), WIDGET_TYPES.length, WAIT);
  // And with nothing selected: the layout's panel with its theme section.
  await page.keyboard.press('Escape');
  await page.locator('#panel select[name="theme"]').selectOption('neon');
  await page.waitForSelector('#panel input[name="theme-radius"]', WAIT);
  assert.deepEqual(warnings, []);
  // The ranking board asks a ranking that is not set up here.
  assert.deepEqual(page.errors.filter((e) => !e.includes('/api/rank/board?')), []);
  await page.close();
});
