// The layout editor's properties panel and layout operations in Chromium against the real core:
// an input for every property of every widget type (the table is the type table itself), the
// colour input and its undo steps by the page clock, fonts, fields and pictures with an upload,
// the overlay pages reloading a saved layout, import and export, save as and delete, and a layout
// designed from nothing that shows live data in /view. Every result is read back through
// /api/layout.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { WDEF } from '../../rxq7counter/web/lib/widget-types.js';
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
  context = await newContext(browser, { viewport: { width: 1500, height: 900 } });
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

let made = 0;
const box = (id, type, x, y, w, h, more = {}) => ({ id, type, x, y, w, h, z: 0, m: 0, p: {}, ...more });
const enc = encodeURIComponent;

async function stored(c, name) {
  const res = await c.get('/api/layout?name=' + enc(name));
  return res.ok ? res.json() : null;
}

/** Opens the editor of core `c` on a layout; the page is ready. */
async function editorOn(c, name) {
  const page = await newPage(context);
  await page.goto(c.url('/editor' + (name ? '?layout=' + enc(name) : '')));
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  return page;
}

/** Saves a layout of 800 × 500 with these widgets and opens the editor on it. */
async function openEditor(widgets, extra = {}) {
  const name = extra.name || 'props-' + ++made;
  await core.saveLayout(name, { version: 1, name, width: 800, height: 500, bg: 'transparent', machine: 1, grid: 10, widgets, ...extra });
  return { page: await editorOn(core, name), name };
}

// The editor asks the core whether a typed name that is not listed is taken (the core's name rule
// may make it a listed one): a free name answers 404, which the browser logs as a failed load.
const NAME_PROBE = /Failed to load resource: the server responded with a status of 404 \(Not Found\) \(.*\/api\/layout\?name=[^)]*\)$/;

/** Closes a page; it had no errors (`allowed` names answers expected to fail). */
async function closePage(page, allowed) {
  page.on('dialog', (d) => d.accept());
  await page.close({ runBeforeUnload: true });
  assert.deepEqual(page.errors.filter((e) => !(allowed && allowed.test(e))), [], 'no page errors');
}

async function save(page) {
  const n = await page.evaluate(() => Number(document.body.dataset.saves || 0));
  await page.locator('#save').click();
  await page.waitForFunction((k) => Number(document.body.dataset.saves || 0) > k, n);
}

const pick = (page, id) => page.locator(`.ed-layer[data-id="${id}"]`).click();
const dialog = (page) => page.locator('.ui-back:not([hidden]) .ui-dlg');
const dialogButton = (page, label) => dialog(page).locator('.ui-btns button', { hasText: label });
const toast = (page, text) => page.locator('.ui-toast', { hasText: text });

// Sets every listed property's input to a value other than the one it shows, through the
// events a user's edit fires, and gives what each should store (or "missing").
function editAll(props) {
  const out = {};
  const fire = (e, ...types) => { for (const t of types) e.dispatchEvent(new Event(t, { bubbles: true })); };
  for (const { key, kind } of props) {
    const f = document.querySelector('#panel [data-prop="' + key + '"]');
    if (!f) {
      out[key] = 'missing';
      continue;
    }
    if (kind === 'number') {
      f.value = String((Number(f.value) || 0) + 3);
      fire(f, 'input');
      out[key] = Number(f.value);
    } else if (kind === 'bool') {
      f.click();
      out[key] = f.checked;
    } else if (kind === 'select' || kind === 'field' || kind === 'font') {
      const o = Array.from(f.options).find((x) => x.value !== f.value && x.value !== '__other__');
      f.value = o.value;
      fire(f, 'change');
      out[key] = o.value;
    } else if (kind === 'columns') {
      f.querySelector('.ed-col.off input[type="checkbox"]').click();
      out[key] = Array.from(f.querySelectorAll('.ed-col')).filter((r) => r.querySelector('input').checked).map((r) => r.dataset.col).join(',');
    } else if (kind === 'color') {
      f.value = f.value === '#123456' ? '#654321' : '#123456';
      fire(f, 'input');
      out[key] = f.value;
    } else if (kind === 'image') {
      f.value = '/icons/bell.svg';
      fire(f, 'input', 'change');
      out[key] = f.value;
    } else {
      f.value += 'x';
      fire(f, 'input', 'change');
      out[key] = f.value;
    }
  }
  return out;
}

test('every property of every widget type has an input whose edit reaches the saved p; unknown keys survive', { skip }, async () => {
  const types = Object.keys(WDEF);
  const { page, name } = await openEditor(types.map((t, i) => box('t' + i, t, 10 + (i % 5) * 150, 10 + Math.floor(i / 5) * 150, 140, 140, { p: { laterKey: 'kept' } })));
  const want = {};
  for (const [i, type] of types.entries()) {
    await pick(page, 't' + i);
    await page.waitForFunction((id) => document.getElementById('panel').dataset.selection === id, 't' + i);
    const props = WDEF[type].groups.flatMap((g) => g.props.map((p) => ({ key: p.key, kind: p.kind })));
    want[type] = await page.evaluate(editAll, props);
  }
  await save(page);
  const doc = await stored(core, name);
  for (const [i, type] of types.entries()) {
    const w = doc.widgets.find((x) => x.id === 't' + i);
    for (const [key, v] of Object.entries(want[type])) {
      assert.notEqual(v, 'missing', `${type}.${key} has an input`);
      assert.deepEqual(w.p[key], v, `${type}.${key}`);
    }
    assert.equal(w.p.laterKey, 'kept', type + ': a key the editor does not know is kept');
  }
  // Without a ranking server the board's requests for the edited choices are refused.
  await closePage(page, /Failed to load resource: .*\/api\/rank\/board\?/);
});

test('the colour input: typed forms, "透明", the picker at opacity 0, and slider undo by the page clock', { skip }, async () => {
  const { page, name } = await openEditor([box('b', 'box', 100, 100, 200, 100, { p: { bg: '#abc' } })]);
  await page.evaluate(async () => {
    window.clockAt = 0;
    (await import('/lib/page-clock.js')).setClock(() => window.clockAt);
  });
  await pick(page, 'b');
  const row = page.locator('.ed-prop[data-key="bg"]');
  const text = row.locator('input[data-prop="bg"]');
  const slider = row.locator('input[type="range"]');
  const picker = row.locator('input[type="color"]');
  assert.equal(await picker.inputValue(), '#aabbcc');
  assert.equal(await slider.inputValue(), '100');
  assert.equal(await slider.getAttribute('title'), '不透明度（左ほど透明）');
  assert.equal(await text.getAttribute('placeholder'), 'なし');
  await text.fill('#11223380');
  assert.equal(await slider.inputValue(), '50');
  assert.equal(await picker.inputValue(), '#112233');
  await row.locator('button', { hasText: '透明' }).click();
  assert.equal(await text.inputValue(), 'transparent');
  assert.equal(await slider.inputValue(), '0');
  await picker.fill('#ff0000');
  assert.equal(await text.inputValue(), '#ff0000', 'a colour chosen at opacity 0 is opaque');
  await page.evaluate(() => { window.clockAt += 2000; });
  // Ten quick slider moves are one step; ten more, each after a pause, are ten.
  for (let i = 0; i < 10; i++) await slider.fill(String(90 - i));
  assert.equal(await text.inputValue(), 'rgba(255,0,0,0.81)');
  for (let i = 0; i < 10; i++) {
    await page.evaluate(() => { window.clockAt += 1000; });
    await slider.fill(String(50 - i));
  }
  await save(page);
  assert.equal((await stored(core, name)).widgets[0].p.bg, 'rgba(255,0,0,0.41)');
  for (let i = 0; i < 10; i++) await page.keyboard.press('Control+z');
  await save(page);
  assert.equal((await stored(core, name)).widgets[0].p.bg, 'rgba(255,0,0,0.81)', 'ten slow moves take ten undos');
  await page.keyboard.press('Control+z');
  await save(page);
  assert.equal((await stored(core, name)).widgets[0].p.bg, '#ff0000', 'ten quick moves take one');
  assert.equal(await page.locator('.ed-prop[data-key="bg"] input[data-prop="bg"]').inputValue(), '#ff0000', 'the panel shows the restored value');
  const focused = page.locator('.ed-prop[data-key="bg"] input[type="range"]');
  await focused.focus();
  await page.keyboard.press('ArrowLeft');
  await save(page);
  const w = (await stored(core, name)).widgets[0];
  assert.deepEqual([w.p.bg, w.x], ['rgba(255,0,0,0.99)', 100], 'an arrow key on the slider moves the slider, not the widget');
  await closePage(page);
});

test('fonts from the computer and a typed font name, the field list, and reset to the defaults', { skip }, async () => {
  const { page, name } = await openEditor([box('v', 'value', 100, 100, 200, 80, { p: { color: '#123456' } })]);
  await pick(page, 'v');
  const font = page.locator('select[data-prop="font"]');
  await page.waitForFunction(() => Array.from(document.querySelectorAll('select[data-prop="font"] optgroup')).some((g) => /^このパソコンのフォント（\d+）$/.test(g.label)));
  assert.equal(await font.locator('optgroup').first().getAttribute('label'), 'よく使うフォント');
  assert.equal(await font.inputValue(), 'DSEG7', 'the default shows when p has none');
  await font.selectOption('__other__');
  await dialog(page).locator('input').fill('My "Odd" Font');
  await dialogButton(page, 'OK').click();
  await page.locator('select[data-prop="field"]').selectOption('diff');
  assert.deepEqual(await page.locator('select[data-prop="field"] optgroup').evaluateAll((gs) => gs.map((g) => g.label)),
    ['基本', '確率', 'コイン・収支', 'ボーナス', '天井・ハマり・連チャン', '入賞分析', 'その他']);
  await save(page);
  let w = (await stored(core, name)).widgets[0];
  assert.equal(w.p.font, '"My Odd Font", sans-serif');
  assert.equal(w.p.field, 'diff');
  await page.locator('#panel button', { hasText: '設定を初期値に戻す' }).click();
  await save(page);
  w = (await stored(core, name)).widgets[0];
  assert.deepEqual(w.p, {});
  assert.equal(await page.locator('select[data-prop="field"]').inputValue(), 'gamesSince');
  await closePage(page);
});

test('a picture uploaded from the image input is stored, listed and shown', { skip }, async () => {
  const { page, name } = await openEditor([box('i', 'image', 100, 100, 200, 120)]);
  await pick(page, 'i');
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
  await page.locator('#panel input[type="file"]').setInputFiles({ name: 'red dot.png', mimeType: 'image/png', buffer: png });
  await toast(page, '画像を追加しました').waitFor();
  await page.waitForFunction(() => document.querySelector('input[data-prop="src"]').value === '/img/red_dot.png');
  await page.waitForFunction(() => {
    const img = document.querySelector('.widget[data-id="i"] img');
    return img && img.src.endsWith('/img/red_dot.png') && img.complete && img.naturalWidth === 1;
  });
  await page.waitForFunction(() => Array.from(document.querySelectorAll('.ed-imgpick option')).some((o) => o.value === '/img/red_dot.png'));
  await page.locator('.ed-imgpick').selectOption('/icons/seven.svg');
  assert.equal(await page.locator('input[data-prop="src"]').inputValue(), '/icons/seven.svg');
  await page.locator('.ed-imgpick').selectOption('/img/red_dot.png');
  await save(page);
  assert.equal((await stored(core, name)).widgets[0].p.src, '/img/red_dot.png');
  await page.locator('#panel input[type="file"]').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
  await page.locator('.ui-toast.err', { hasText: '画像ファイル(png/jpg/gif/webp/svg)を選んでください' }).waitFor();
  assert.equal(await page.locator('input[data-prop="src"]').inputValue(), '/img/red_dot.png', 'a refused upload changes nothing');
  await closePage(page, /Failed to load resource: .*\/api\/upload\)$/);
});

test('saving reloads every overlay page that shows the layout', { skip }, async () => {
  const { page, name } = await openEditor([box('l', 'label', 20, 20, 400, 60, { p: { text: 'ERSTE' } }), box('v', 'value', 20, 200, 200, 80)]);
  const view = await newPage(context);
  const widget = await newPage(context);
  await view.goto(core.url('/view?layout=' + enc(name)));
  await widget.goto(core.url('/widget?layout=' + enc(name) + '&id=l'));
  const shows = (p, text) => p.waitForFunction((t) => {
    const e = document.querySelector('.widget[data-id="l"] .tl-text');
    return e && e.textContent === t;
  }, text);
  await shows(view, 'ERSTE');
  await shows(widget, 'ERSTE');
  const loads = await Promise.all([view, widget].map((p) => p.evaluate(() => Number(document.body.dataset.loads))));
  await pick(page, 'l');
  await page.locator('textarea[data-prop="text"]').fill('ZWEITE');
  await save(page);
  await shows(view, 'ZWEITE');
  await shows(widget, 'ZWEITE');
  for (const [i, p] of [view, widget].entries()) assert.ok(await p.evaluate(() => Number(document.body.dataset.loads)) > loads[i]);
  await closePage(view);
  await closePage(widget);
  await closePage(page);
});

test('import asks before writing over a stored layout, refuses what is not a layout; export downloads the layout', { skip }, async () => {
  await core.saveLayout('imp-target', { version: 1, name: 'imp-target', width: 800, height: 500, widgets: [] });
  const { page, name } = await openEditor([box('a', 'box', 10, 10, 100, 100)]);
  const doc = JSON.stringify({ width: 640, height: 360, widgets: [{ id: 'x', type: 'box', x: 1, y: 2, w: 30, h: 40, p: { laterKey: 1 } }] });
  const importing = async (file, text) => page.locator('#import-file').setInputFiles({ name: file, mimeType: 'application/json', buffer: Buffer.from(text) });
  await importing('imp-target.json', doc);
  assert.equal(await dialog(page).locator('input').inputValue(), 'imp-target', 'the file name without .json is offered');
  await dialogButton(page, 'OK').click();
  assert.equal(await dialog(page).locator('.ui-msg').textContent(), '「imp-target」は既にあります。上書きしますか？');
  await dialogButton(page, 'キャンセル').click();
  assert.equal((await stored(core, 'imp-target')).width, 800, 'nothing written without asking');
  assert.equal(await page.evaluate(() => document.body.dataset.opened), name);
  await importing('imp-target.json', doc);
  await dialogButton(page, 'OK').click();
  await dialogButton(page, '上書き').click();
  await page.waitForFunction(() => document.body.dataset.opened === 'imp-target');
  const got = await stored(core, 'imp-target');
  assert.equal(got.width, 640);
  assert.equal(got.name, 'imp-target');
  assert.equal(got.widgets[0].p.laterKey, 1);
  for (const [text, msg] of [['{"widgets": {}}', 'レイアウトのJSONではありません'], ['{"widgets": [', /JSON/]]) {
    await importing('bad.json', text);
    await page.locator('.ui-toast.err', { hasText: msg }).first().waitFor();
    assert.equal(await dialog(page).count(), 0, 'no name is asked for');
  }
  assert.equal(await page.evaluate(() => document.body.dataset.opened), 'imp-target');
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#export').click()]);
  assert.equal(download.suggestedFilename(), 'imp-target.json');
  const exported = JSON.parse(await (await download.createReadStream()).toArray().then((b) => Buffer.concat(b).toString('utf8')));
  assert.deepEqual(exported, got);
  await closePage(page);
});

test('OBS addresses: the dialog lists the encoded layout and widget addresses, a widget copies its own', { skip }, async () => {
  const { page, name } = await openEditor([box('a', 'box', 10, 10, 100, 50)], { name: 'obs & 名前' });
  await page.locator('#obs').click();
  const urls = await dialog(page).locator('input.ed-url-text').evaluateAll((es) => es.map((e) => e.value));
  const origin = core.url('');
  assert.deepEqual(urls, [origin + '/view?layout=' + enc(name), origin + '/widget?layout=' + enc(name) + '&id=a']);
  assert.match(await dialog(page).textContent(), /幅800×高さ500/);
  await shot(page, 'editor-obs-urls');
  await page.keyboard.press('Escape');
  await pick(page, 'a');
  await page.locator('#panel button', { hasText: '最前面' }).click();
  await page.locator('#panel button', { hasText: 'この部品のOBS用URLをコピー' }).click();
  await toast(page, '先にレイアウトを保存してください').waitFor();
  await toast(page, 'コピーしました：' + urls[1]).waitFor();
  await closePage(page);
});

test('save as asks before writing over; deleting the last layout leaves "新しいレイアウト"', { skip }, async () => {
  const plain = await startCore();
  try {
    // Any layouts the core installed at its start are removed: the editor starts with none.
    for (const n of await (await plain.get('/api/layouts')).json()) {
      assert.ok((await fetch(plain.url('/api/layout?name=' + enc(n)), { method: 'DELETE' })).ok);
    }
    const page = await editorOn(plain);
    await page.waitForFunction(() => document.body.dataset.opened === 'OBS_新しいレイアウト' && Number(document.body.dataset.saves) === 1);
    const names = async () => (await (await plain.get('/api/layouts')).json()).sort();
    await page.locator('#saveas').click();
    assert.equal(await dialog(page).locator('input').inputValue(), 'OBS_新しいレイアウト_コピー');
    await dialogButton(page, 'OK').click();
    await page.waitForFunction(() => document.body.dataset.opened === 'OBS_新しいレイアウト_コピー');
    assert.equal(await page.evaluate(() => location.search), '?layout=' + enc('OBS_新しいレイアウト_コピー'));
    await page.locator('#saveas').click();
    await dialog(page).locator('input').fill('OBS_新しいレイアウト');
    await dialogButton(page, 'OK').click();
    await dialogButton(page, '上書き').click();
    await page.waitForFunction(() => document.body.dataset.opened === 'OBS_新しいレイアウト');
    assert.deepEqual(await names(), ['OBS_新しいレイアウト', 'OBS_新しいレイアウト_コピー']);
    await page.locator('#delete').click();
    assert.equal(await dialog(page).locator('.ui-msg').textContent(), '「OBS_新しいレイアウト」を削除します。元に戻せません。');
    await dialogButton(page, '削除').click();
    await page.waitForFunction(() => document.body.dataset.opened === 'OBS_新しいレイアウト_コピー');
    // The empty layout shows at once and is saved after: the wait is on both.
    const saves = await page.evaluate(() => Number(document.body.dataset.saves));
    await page.locator('#delete').click();
    await dialogButton(page, '削除').click();
    await page.waitForFunction((n) => document.body.dataset.opened === '新しいレイアウト' && Number(document.body.dataset.saves) > n, saves);
    assert.deepEqual(await names(), ['新しいレイアウト']);
    const doc = await stored(plain, '新しいレイアウト');
    assert.deepEqual([doc.width, doc.height, doc.bg, doc.widgets], [1920, 1080, 'transparent', []]);
    await closePage(page, NAME_PROBE);
  } finally {
    await plain.stop();
  }
});

test('a layout designed from nothing is saved and shows live data in /view', { skip }, async () => {
  const { page } = await openEditor([]);
  await page.locator('#new').click();
  await dialog(page).locator('input[name="name"]').fill('ゼロから');
  await dialog(page).locator('select[name="size"]').selectOption({ label: '1280×720（HD）' });
  await dialog(page).locator('input[name="bg"][value="solid"]').check();
  await dialogButton(page, '作成').click();
  await page.waitForFunction(() => document.body.dataset.opened === 'ゼロから');
  await page.locator('#zoom').selectOption('0.5');
  // The layout's own settings with nothing selected.
  await page.locator('#panel input[name="width"]').fill('5');
  await page.locator('#panel input[name="width"]').press('Tab');
  await page.waitForFunction(() => document.querySelector('#panel input[name="width"]').value === '16');
  await page.locator('#panel button', { hasText: '1280×720' }).click();
  await page.locator('#panel input[data-prop="bg"]').fill('#102030');
  await page.locator('#panel input[name="grid"]').fill('20');
  await page.locator('#panel input[name="grid"]').press('Tab');
  await page.locator('.ed-pal', { hasText: '数値・項目' }).click();
  await page.locator('select[data-prop="field"]').selectOption('games');
  await page.locator('.ed-prop[data-key="color"] input[data-prop="color"]').fill('#ff8800');
  await page.locator('.ed-pal', { hasText: '文字・テンプレート' }).click();
  const text = page.locator('textarea[data-prop="text"]');
  await page.locator('#left h2').first().click();
  const lab = await page.locator('.ed-sel').boundingBox();
  await page.mouse.dblclick(lab.x + 20, lab.y + lab.height / 2);
  await page.waitForFunction(() => document.activeElement && document.activeElement.dataset.prop === 'text', null, { timeout: 5000 });
  await text.fill('通算G');
  await text.evaluate((t) => t.setSelectionRange(2, 2));
  await page.locator('.ed-chip', { hasText: '{games}' }).click();
  assert.equal(await text.inputValue(), '通算{games}G');
  await shot(page, 'editor-designed');
  await save(page);
  const doc = await stored(core, 'ゼロから');
  assert.deepEqual([doc.width, doc.height, doc.bg, doc.grid, doc.widgets.length], [1280, 720, '#102030', 20, 2]);
  const view = await newPage(context);
  await view.goto(core.url('/view?layout=' + enc('ゼロから')));
  const label = doc.widgets.find((w) => w.type === 'label').id;
  const value = doc.widgets.find((w) => w.type === 'value').id;
  const first = await view.waitForFunction((id) => {
    const m = /^通算(\d+)G$/.exec(document.querySelector(`.widget[data-id="${id}"] .tl-text`)?.textContent || '');
    return m && Number(m[1]) > 0 && m[1];
  }, label).then((h) => h.jsonValue());
  await view.waitForFunction(([id, n]) => {
    const m = /^通算(\d+)G$/.exec(document.querySelector(`.widget[data-id="${id}"] .tl-text`)?.textContent || '');
    return m && Number(m[1]) > Number(n);
  }, [label, first]);
  assert.equal(await view.locator(`.widget[data-id="${value}"] .tl-text`).evaluate((e) => getComputedStyle(e).color), 'rgb(255, 136, 0)');
  // The preview machine: machine 2 has counted nothing.
  await page.locator('#preview-m').selectOption('2');
  await page.waitForFunction((id) => /^通算0G$/.test(document.querySelector(`.widget[data-id="${id}"] .tl-text`).textContent), label);
  const [popup] = await Promise.all([page.waitForEvent('popup'), page.locator('#preview').click()]);
  assert.equal(popup.url(), core.url('/view?layout=' + enc('ゼロから')));
  await popup.close();
  await shot(view, 'editor-designed-view');
  await closePage(view);
  await closePage(page, NAME_PROBE);
});

test('a name the core\'s rule changes is shown, saved again and opened again as the core stored it', { skip }, async () => {
  // The core trims a trailing U+0085 and keeps a U+FEFF (the page's own trim would do the reverse).
  const cases = [['末尾の改行\u0085', '末尾の改行'], ['末尾のBOM\uFEFF', '末尾のBOM\uFEFF']];
  const { page } = await openEditor([box('a', 'box', 10, 10, 100, 100)]);
  for (const [typed, kept] of cases) {
    await page.locator('#saveas').click();
    await dialog(page).locator('input').fill(typed);
    await dialogButton(page, 'OK').click();
    await page.waitForFunction((k) => document.body.dataset.opened === k, kept);
    assert.equal(await page.locator('#layout').inputValue(), kept, typed);
    assert.equal(await page.evaluate(() => location.search), '?layout=' + enc(kept), typed);
    await toast(page, '保存しました：' + kept).first().waitFor();
    // Saved again under the stored name: one layout, whose document carries that name.
    await save(page);
    const listed = (await (await core.get('/api/layouts')).json()).filter((n) => n.startsWith(kept.replace(/\uFEFF$/, '')));
    assert.deepEqual(listed, [kept], typed);
    assert.equal((await stored(core, kept)).name, kept, typed);
  }
  // Opened again from its address.
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  assert.equal(await page.evaluate(() => document.body.dataset.opened), cases[1][1]);
  assert.equal(await page.locator('.ed-layer[data-id="a"]').count(), 1);
  await closePage(page, NAME_PROBE);
});
