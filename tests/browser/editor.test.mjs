// The layout editor in Chromium against the real core, with real mouse and keyboard input and
// every result read back through /api/layout after saving: the drag threshold, grid snapping with
// and without Alt, the centre guide, resizing with Shift and the smallest size, arrow keys and
// their undo by the page clock, the undo bound, equal spacing, the rubber band, layer order,
// duplicate and paste offsets, adding from the palette, typed sizes and the leave-page warning.
// Pages run at zoom 1 and are closed with their beforeunload handlers run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';
import { startDemoCore } from './demo-core.mjs';

const skip = notBuilt || noBrowser;
let core;
let browser;
let context;
before(async () => {
  if (skip) return;
  core = await startDemoCore();
  browser = await launch();
  context = await newContext(browser, { viewport: { width: 1500, height: 820 } });
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

let made = 0;
const box = (id, type, x, y, w, h, more = {}) => ({ id, type, x, y, w, h, z: 0, m: 0, p: {}, ...more });

/**
 * Saves a layout of 800 × 500 (grid 10 unless given) with these widgets, opens it in the editor
 * at zoom 1 and gives { page, name, close }. close() runs the page's beforeunload handlers and
 * gives whether the leave-page warning was shown.
 */
async function openEditor(widgets, extra = {}) {
  const name = 'edit-' + ++made;
  await core.saveLayout(name, { version: 1, name, width: 800, height: 500, bg: 'transparent', machine: 1, grid: 10, widgets, ...extra });
  const page = await newPage(context);
  await page.goto(core.url('/editor?layout=' + encodeURIComponent(name)));
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  await page.selectOption('#zoom', '1');
  await page.waitForFunction(() => document.querySelector('.ed-stagehost').style.transform === 'scale(1)');
  const close = async () => {
    let warned = false;
    page.on('dialog', (d) => {
      if (d.type() === 'beforeunload') warned = true;
      d.accept();
    });
    await page.close({ runBeforeUnload: true });
    await page.waitForEvent('close').catch(() => {});
    assert.deepEqual(page.errors, [], 'no page errors');
    return warned;
  };
  return { page, name, close };
}

/** The stored layout of that name. */
async function stored(name) {
  const res = await core.get('/api/layout?name=' + encodeURIComponent(name));
  return res.json();
}

const widgetOf = async (name, id) => (await stored(name)).widgets.find((w) => w.id === id);
const boxOf = async (name, id) => {
  const w = await widgetOf(name, id);
  return w && [w.x, w.y, w.w, w.h];
};

/** The page point of a layout point (zoom 1). */
async function at(page, x, y) {
  const r = await page.locator('.ed-world').boundingBox();
  return { x: r.x + x, y: r.y + y };
}

/** A drag with real mouse events from one layout point by (dx, dy) screen pixels. */
async function drag(page, x, y, dx, dy, { steps = 6, hold } = {}) {
  const p = await at(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + dx, p.y + dy, { steps });
  if (hold) await hold();
  await page.mouse.up();
}

/** Saves with Ctrl+S and waits until the save is done. */
async function save(page) {
  const before = await page.evaluate(() => Number(document.body.dataset.saves || 0));
  await page.keyboard.press('Control+s');
  await page.waitForFunction((n) => Number(document.body.dataset.saves || 0) > n, before);
}

const panelText = (page) => page.locator('#panel').textContent();

test('the page: title, the layout of the address, palette, layer list and help', { skip }, async () => {
  const { page, name, close } = await openEditor([
    box('a', 'value', 40, 40, 200, 80, { p: { field: 'games', ghost: true } }), box('b', 'label', 300, 380, 460, 60),
    box('g', 'graph', 300, 40, 460, 300), box('s', 'status', 40, 160, 220, 70),
  ]);
  assert.equal(await page.title(), 'レイアウト編集 - KORVAN LIVE COUNTER');
  assert.equal(await page.locator('#layout').inputValue(), name);
  assert.equal(await page.locator(".ed-pal").count(), 17);
  assert.equal(await page.locator('.ed-pal').first().getAttribute('title'), 'クリックで中央に追加／ドラッグで好きな位置へ');
  assert.deepEqual(await page.locator('.ed-layer .ed-layer-name').allTextContents(), ['状態表示', 'スランプグラフ', 'BIG {bigCount}回  1/{bbPr', 'TOTAL (総ゲーム数)']);
  assert.match(await page.locator('#help').textContent(), /^ドラッグで移動／角で大きさ変更／/);
  assert.ok(await page.locator('.ed-world.checker').count(), 'a transparent layout shows the checkerboard');
  assert.equal(await page.locator('#dirty').isHidden(), true);
  await page.mouse.click(...Object.values(await at(page, 400, 200)));
  await page.mouse.move(...Object.values(await at(page, 100, 90)));
  await page.waitForFunction(() => document.querySelector('.ed-hover') && document.querySelectorAll('.ed-handle').length === 8);
  await shot(page, 'editor-selection');

  // "画面に合わせる" fits the canvas area less 60 px, again when the window changes size.
  await page.selectOption('#zoom', '0');
  const fitted = () => page.evaluate(() => {
    const c = document.getElementById('canvas');
    return [document.querySelector('.ed-stagehost').style.transform, Math.min((c.clientWidth - 60) / 800, (c.clientHeight - 60) / 500)];
  });
  let [scale, want] = await fitted();
  assert.equal(scale, 'scale(' + want + ')');
  await page.setViewportSize({ width: 1100, height: 700 });
  await page.waitForFunction((old) => document.querySelector('.ed-stagehost').style.transform !== old, scale);
  [scale, want] = await fitted();
  assert.equal(scale, 'scale(' + want + ')');
  await page.setViewportSize({ width: 1500, height: 820 });
  assert.equal(await close(), false, 'no warning when nothing changed');
});

test('moving: a 1 px drag changes nothing, the grid snaps unless Alt, the centre guide pulls', { skip }, async () => {
  const { page, name, close } = await openEditor([box('a', 'box', 100, 100, 190, 80), box('b', 'box', 600, 400, 100, 50)]);
  await drag(page, 150, 140, 1, 1, { steps: 1 });
  assert.equal(await page.locator('#undo').isDisabled(), true, 'no undo step for a 1 px drag');
  assert.equal(await page.locator('#dirty').isHidden(), true);
  assert.equal(await page.locator('.ed-handle').count(), 8, 'the press selected the widget');

  await page.keyboard.down('Alt');
  await drag(page, 150, 140, 2, 0, { steps: 1 });
  await page.keyboard.up('Alt');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [102, 100, 190, 80], '2 px is a drag');
  await page.keyboard.press('Control+z');

  await drag(page, 150, 140, 23, 0);
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [120, 100, 190, 80], 'x 123 lands on 120');

  await page.keyboard.down('Alt');
  await drag(page, 170, 140, 23, 0);
  await page.keyboard.up('Alt');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [143, 100, 190, 80], 'with Alt it lands on 143');

  // Snapped to 300 the centre is 395, within 6 px of the canvas centre 400: pulled to 305.
  let guide = null;
  await drag(page, 200, 140, 157, 0, {
    hold: async () => {
      guide = await page.evaluate(() => Array.from(document.querySelectorAll('.ed-guide.x'), (g) => g.style.left));
    },
  });
  assert.deepEqual(guide, ['400px'], 'a vertical guide at the centre while dragging');
  assert.equal(await page.locator('.ed-guide').count(), 0, 'guides go with the drag');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [305, 100, 190, 80]);
  assert.equal(await close(), false, 'saved: no warning');
});

test('resizing: Shift keeps the ratio, no side below 8, one undo step per drag', { skip }, async () => {
  const { page, name, close } = await openEditor([box('a', 'box', 100, 100, 200, 100)]);
  await page.mouse.click(...Object.values(await at(page, 150, 150)));
  const handle = async (h) => {
    const r = await page.locator(`.ed-handle[data-handle="${h}"]`).boundingBox();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  };
  let p = await handle('e');
  await page.keyboard.down('Shift');
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + 100, p.y + 3, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [100, 100, 300, 150]);
  assert.equal(await page.locator('.ed-tag').textContent(), '枠・パネル100,100300×150');

  p = await handle('se');
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x - 600, p.y - 600, { steps: 5 });
  await page.mouse.up();
  await save(page);
  const w = await widgetOf(name, 'a');
  assert.deepEqual([w.w, w.h], [8, 8], 'sides stop at 8');

  await page.keyboard.press('Control+z');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [100, 100, 300, 150], 'one undo takes back the whole drag');
  await close();
});

test('arrow keys move by 1 and 10 without snapping; a burst undoes in one step by the page clock', { skip }, async () => {
  const { page, name, close } = await openEditor([box('a', 'box', 100, 100, 200, 100)]);
  await page.evaluate(async () => {
    window.clockAt = 0;
    (await import('/lib/page-clock.js')).setClock(() => window.clockAt);
  });
  await page.mouse.click(...Object.values(await at(page, 150, 150)));
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  await page.evaluate(() => { window.clockAt += 800; });
  await page.keyboard.press('ArrowLeft');
  await page.evaluate(() => { window.clockAt += 1000; });
  await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('ArrowUp');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [92, 109, 200, 100], 'no snapping to the grid of 10');
  await page.keyboard.press('Control+z');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [102, 110, 200, 100], 'the burst after the pause is one step');
  await page.keyboard.press('Meta+z');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [100, 100, 200, 100], 'the first burst is one step (Cmd works as Ctrl)');
  assert.equal(await page.locator('#undo').isDisabled(), true);
  await page.keyboard.press('Control+Shift+z');
  await page.keyboard.press('Control+y');
  await save(page);
  assert.deepEqual(await boxOf(name, 'a'), [92, 109, 200, 100], 'redo brings both back');
  await close();
});

test('only the last 150 structural edits can be undone', { skip }, async () => {
  const { page, name, close } = await openEditor([box('a', 'box', 100, 100, 200, 100), box('b', 'box', 400, 100, 50, 50)]);
  await page.mouse.click(...Object.values(await at(page, 150, 150)));
  const r = await page.locator('#panel button', { hasText: '最前面' }).boundingBox();
  for (let i = 0; i < 151; i++) await page.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
  await save(page);
  assert.equal((await widgetOf(name, 'a')).z, 151);
  for (let i = 0; i < 160; i++) await page.keyboard.press('Control+z');
  assert.equal(await page.locator('#undo').isDisabled(), true);
  await save(page);
  assert.equal((await widgetOf(name, 'a')).z, 1, 'the first edit is gone from the stack');
  await close();
});

test('selection: Shift-click, the rubber band, Ctrl+A with hidden widgets; equal spacing and layer order', { skip }, async () => {
  const { page, name, close } = await openEditor([
    box('a', 'box', 20, 50, 100, 60), box('b', 'box', 150, 50, 60, 60), box('c', 'box', 600, 50, 100, 60),
    box('h', 'box', 20, 300, 50, 50, { hidden: true }),
  ]);
  // Two widgets: equal spacing does nothing.
  await page.mouse.click(...Object.values(await at(page, 50, 80)));
  await page.keyboard.down('Shift');
  await page.mouse.click(...Object.values(await at(page, 170, 80)));
  await page.keyboard.up('Shift');
  assert.match(await panelText(page), /2個を選択中/);
  await page.locator('#panel button', { hasText: '横に等間隔' }).click();
  assert.equal(await page.locator('#undo').isDisabled(), true, 'two widgets: nothing changed');

  // A band from empty canvas over all three (Shift keeps the two).
  await page.mouse.click(...Object.values(await at(page, 400, 450)));
  assert.match(await panelText(page), /位置と大きさ|レイアウト/);
  await drag(page, 10, 30, 750, 60);
  assert.match(await panelText(page), /3個を選択中/);
  assert.equal(await page.locator('.ed-layer.selected').count(), 3, 'the hidden widget stays out of the band');
  await page.locator('#panel button', { hasText: '横に等間隔' }).click();
  await save(page);
  // Span 20..700, widths 260: gaps of 210.
  assert.deepEqual((await boxOf(name, 'b')).slice(0, 2), [330, 50]);

  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+a');
  assert.match(await panelText(page), /4個を選択中/);

  // Layer order: c to the back, a to the front; the list shows the topmost first.
  await page.locator('.ed-layer[data-id="c"]').click();
  await page.locator('#panel button', { hasText: '最背面' }).click();
  await page.locator('.ed-layer[data-id="a"]').click();
  await page.locator('#panel button', { hasText: '最前面' }).click();
  assert.deepEqual(await page.locator('.ed-layer').evaluateAll((rows) => rows.map((r) => r.dataset.id)), ['a', 'h', 'b', 'c']);
  await page.locator('.ed-layer[data-id="b"] .ed-eye').click();
  assert.equal(await page.locator('.ed-layer[data-id="b"].off').count(), 1, 'a hidden row is dimmed');
  await save(page);
  const doc = await stored(name);
  assert.deepEqual(doc.widgets.map((w) => [w.id, w.z, w.hidden === true]), [['a', 1, false], ['b', 0, true], ['c', -1, false], ['h', 0, true]]);
  await close();
});

test('duplicate and paste: copies with new ids at +16 and +20, selected', { skip }, async () => {
  const { page, name, close } = await openEditor([box('a', 'label', 100, 100, 200, 50, { p: { text: 'こんにちは' } })]);
  await page.mouse.click(...Object.values(await at(page, 150, 120)));
  await page.keyboard.press('Control+d');
  await page.keyboard.press('Control+c');
  await page.keyboard.press('Control+v');
  await page.keyboard.press('Meta+v');
  await save(page);
  const ws = (await stored(name)).widgets;
  assert.deepEqual(ws.map((w) => [w.x, w.y, w.p.text]), [[100, 100, 'こんにちは'], [116, 116, 'こんにちは'], [136, 136, 'こんにちは'], [156, 156, 'こんにちは']]);
  assert.equal(new Set(ws.map((w) => w.id)).size, 4);
  assert.equal(await page.locator('.ed-layer.selected').count(), 1);
  assert.equal(await page.locator('.ed-layer.selected').getAttribute('data-id'), ws[3].id, 'the paste is selected');
  await page.keyboard.press('Delete');
  await save(page);
  assert.equal((await stored(name)).widgets.length, 3);
  await close();
});

test('the palette adds a widget at the centre; a typed width below 8 stores 8, committed by Ctrl+S', { skip }, async () => {
  const { page, name, close } = await openEditor([]);
  assert.equal(await page.locator('#layers').textContent(), '部品がありません');
  await page.locator('.ed-pal[data-type="value"]').click();
  assert.match(await panelText(page), /数値・項目/);
  await page.locator('#panel input[name="w"]').fill('5');
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => Number(document.body.dataset.saves || 0) > 0);
  const [w] = (await stored(name)).widgets;
  assert.deepEqual([w.type, w.x, w.y, w.w, w.h, w.p.ghost], ['value', 300, 210, 8, 80, true]);

  // Dropped from the palette: centred on the drop point, snapped.
  await page.locator('.ed-pal[data-type="box"]').dragTo(page.locator('#canvas'), { targetPosition: await (async () => {
    const c = await page.locator('#canvas').boundingBox();
    const p = await at(page, 600, 400);
    return { x: p.x - c.x, y: p.y - c.y };
  })() });
  await page.waitForFunction(() => document.querySelectorAll('.ed-layer').length === 2);
  await save(page);
  const dropped = (await stored(name)).widgets[1];
  assert.deepEqual([dropped.type, dropped.x, dropped.y, dropped.w, dropped.h], ['box', 450, 300, 300, 200]);
  await close();
});

test('leaving with unsaved changes warns; opening another layout asks first', { skip }, async () => {
  const otherName = 'edit-other';
  await core.saveLayout(otherName, { name: otherName, widgets: [box('z', 'box', 0, 0, 10, 10)] });
  const { page, name, close } = await openEditor([box('a', 'box', 100, 100, 200, 100)]);
  await page.mouse.click(...Object.values(await at(page, 150, 150)));
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.locator('#dirty').isVisible(), true, 'the unsaved chip');
  await page.selectOption('#layout', otherName);
  await page.locator('.ui-back:not([hidden])').waitFor();
  assert.match(await page.locator('.ui-dlg').textContent(), /保存していない変更があります。破棄して開きますか？/);
  await page.locator('.ui-btns button', { hasText: 'キャンセル' }).click();
  assert.equal(await page.locator('#layout').inputValue(), name, 'refused: the select returns');
  assert.equal(await close(), true, 'the leave-page warning');
});

test('a broken or hostile layout opens usable; a document that is no layout leaves the current one', { skip }, async () => {
  const raw = async (name, text) => {
    const res = await fetch(core.url('/api/layout?name=' + encodeURIComponent(name)), { method: 'POST', body: text });
    assert.equal(res.status, 200, await res.text());
  };
  await raw('edit-nolayout', '[1,2]');
  const { page, name, close } = await openEditor([
    null, 5, 'x', { type: 'nope' },
    { type: 'value', id: 'v', x: '12', y: null, w: -4, h: 'abc', p: 'x' },
    { type: 'label', id: 'v', x: 1e12, y: 0, w: 100, h: 40, p: { text: '<img src=x onerror="document.title=1">' } },
  ], { width: 'x', grid: -3, bg: 'url(/x.png)' });
  assert.deepEqual(await page.locator('.ed-layer .ed-layer-name').allTextContents(), ['<img src=x onerror="docu', 'GAME COUNT (ボーナス後G)']);
  await page.keyboard.press('Control+a');
  assert.match(await panelText(page), /2個を選択中/);
  await page.keyboard.press('ArrowDown');
  await save(page);
  const doc = await stored(name);
  assert.deepEqual([doc.width, doc.height, doc.grid, doc.widgets.length], [1920, 500, 10, 2]);
  assert.deepEqual(doc.widgets.map((w) => [w.x, w.y, w.w, w.h]), [[12, 1, 100, 100], [1e12, 1, 100, 40]]);
  assert.notEqual(doc.widgets[0].id, doc.widgets[1].id, 'the repeated id was replaced');

  await page.selectOption('#layout', 'edit-nolayout');
  await page.locator('.ui-toast.err', { hasText: 'レイアウト「edit-nolayout」を読み込めません' }).waitFor();
  assert.equal(await page.locator('#layout').inputValue(), name, 'the current layout stays');
  assert.equal(await page.locator('.ed-layer').count(), 2);
  assert.notEqual(await page.title(), '1', 'layout text never runs as markup');
  await close();
});

test('start: with no layouts a starter is made and saved; without a query OBS_下部バー opens first', { skip }, async () => {
  const fresh = await startCore();
  try {
    // Layouts installed by the core itself are removed, so the data folder holds none.
    for (const n of await (await fresh.get('/api/layouts')).json()) {
      await fetch(fresh.url('/api/layout?name=' + encodeURIComponent(n)), { method: 'DELETE' });
    }
    let page = await newPage(context);
    await page.goto(fresh.url('/editor'));
    await page.waitForFunction(() => document.body.dataset.ready === '1' && Number(document.body.dataset.saves || 0) === 1);
    assert.deepEqual(await (await fresh.get('/api/layouts')).json(), ['OBS_新しいレイアウト']);
    const starter = await (await fresh.get('/api/layout?name=' + encodeURIComponent('OBS_新しいレイアウト'))).json();
    assert.deepEqual([starter.name, starter.width, starter.height, starter.bg, starter.widgets], ['OBS_新しいレイアウト', 1920, 1080, 'transparent', []]);
    assert.equal(new URL(page.url()).search, '?layout=' + encodeURIComponent('OBS_新しいレイアウト'));
    await page.close({ runBeforeUnload: true });

    await fetch(fresh.url('/api/layout?name=' + encodeURIComponent('OBS_下部バー')), { method: 'POST', body: '{"widgets":[]}' });
    for (const path of ['/editor', '/editor?layout=' + encodeURIComponent('ない')]) {
      page = await newPage(context);
      await page.goto(fresh.url(path));
      await page.waitForFunction(() => document.body.dataset.ready === '1');
      assert.equal(await page.locator('#layout').inputValue(), 'OBS_下部バー', path);
      assert.deepEqual(page.errors, []);
      await page.close({ runBeforeUnload: true });
    }
  } finally {
    await fresh.stop();
  }
});
