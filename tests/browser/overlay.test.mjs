// The overlay pages /view and /widget in Chromium against the real core, with the demo simulator
// counting on machine 1: the seven drawn widget types with live numbers, one widget alone, the
// forced and the transparent background, fitting the window, a hostile layout, reloading on save.
// Every wait is on the page's DOM state.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, noBrowser } from './browser.mjs';
import { startDemoCore } from './demo-core.mjs';
import { HOSTILE, SEVEN } from './fixtures/overlay-layouts.mjs';

const skip = notBuilt || noBrowser;
const ARTIFACTS = fileURLToPath(new URL('../../build/artifacts/', import.meta.url));
const WAIT = { timeout: 20000 };

let core;
let browser;
before(async () => {
  if (skip) return;
  core = await startDemoCore();
  browser = await launch();
  await core.saveLayout('seven', SEVEN);
  await core.saveLayout('hostile', HOSTILE);
  await core.saveLayout('fonts', {
    version: 1, name: 'fonts', width: 400, height: 200, bg: 'transparent',
    widgets: [{ id: 'seg14', type: 'label', x: 0, y: 0, w: 400, h: 100, p: { text: 'KVR-14', font: 'DSEG14' } }],
  });
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

/**
 * A new page that records what must not happen: page errors, console errors, answers of 400 and
 * above, and requests to anywhere but the core.
 */
async function openPage(path, viewport = { width: 820, height: 470 }, context = browser) {
  const page = context === browser ? await browser.newPage({ viewport }) : await context.newPage();
  if (context !== browser) await page.setViewportSize(viewport);
  const trouble = [];
  page.on('pageerror', (e) => trouble.push('page error: ' + e));
  page.on('console', (m) => { if (m.type() === 'error') trouble.push('console: ' + m.text()); });
  page.on('response', (r) => { if (r.status() >= 400) trouble.push(r.status() + ' ' + r.url()); });
  page.on('request', (r) => { if (!r.url().startsWith(core.url('/'))) trouble.push('outside request: ' + r.url()); });
  await page.goto(core.url(path));
  await page.waitForSelector('body[data-loads]', WAIT);
  return { page, trouble };
}

// A stand-in for the page's timers, installed before any page script: it keeps the timeouts,
// intervals and animation frames that the page's own modules asked for (calls from the test
// tools are left out by their stack) and which of them are still to run.
function countTimers() {
  const own = () => /\/(ui|lib)\/|\/live[.-]/.test(new Error().stack || '');
  const pending = { timeout: new Set(), interval: new Set(), frame: new Set() };
  const asked = { timeout: 0, interval: 0, frame: 0 };
  const wrap = (name, kind, clear, once) => {
    const set = window[name];
    const unset = window[clear];
    window[name] = function (fn, ...rest) {
      if (!own()) return set.call(window, fn, ...rest);
      asked[kind]++;
      const id = set.call(window, function (...a) {
        if (once) pending[kind].delete(id);
        return typeof fn === 'function' ? fn.apply(this, a) : undefined;
      }, ...rest);
      pending[kind].add(id);
      return id;
    };
    window[clear] = function (id) {
      pending[kind].delete(id);
      return unset.call(window, id);
    };
  };
  wrap('setTimeout', 'timeout', 'clearTimeout', true);
  wrap('setInterval', 'interval', 'clearInterval', false);
  wrap('requestAnimationFrame', 'frame', 'cancelAnimationFrame', true);
  window.kvrTimers = () => ({
    asked: { ...asked },
    pending: { timeout: pending.timeout.size, interval: pending.interval.size, frame: pending.frame.size },
  });
}

test('a page with nothing to change has no timer or frame to run; a shown clock keeps one', { skip }, async () => {
  // A core of its own without the demo: nothing changes once the first data is drawn.
  const quiet = await startCore();
  try {
    const save = (name, widgets) => quiet.post('/api/layout?name=' + encodeURIComponent(name),
      { version: 1, name, width: 400, height: 200, bg: 'transparent', widgets });
    const value = (id, field, y) => ({ id, type: 'value', x: 0, y, w: 300, h: 60, p: { field } });
    assert.equal((await save('still', [value('games', 'games', 0), { id: 'word', type: 'status', x: 0, y: 60, w: 300, h: 60, p: {} }])).ok, true);
    assert.equal((await save('clocked', [value('games', 'games', 0), value('now', 'clock', 60)])).ok, true);
    const cases = [['still', { timeout: 0, interval: 0, frame: 0 }], ['clocked', { timeout: 0, interval: 1, frame: 0 }]];
    for (const [name, want] of cases) {
      const page = await browser.newPage();
      await page.addInitScript(countTimers);
      await page.goto(quiet.url('/view?layout=' + name));
      // The stage may not be built yet when the wait starts: no element is not yet drawn.
      await page.waitForFunction(() => /\d/.test(document.querySelector('[data-id="games"] .tl-text')?.textContent ?? ''), null, WAIT);
      // Settled: what the start needed (the version's deadline, the worker's answer, the frame
      // that drew the first data) has run or was cancelled.
      await page.waitForFunction(() => { const p = window.kvrTimers().pending; return p.timeout === 0 && p.frame === 0; }, null, WAIT);
      const t = await page.evaluate(() => window.kvrTimers());
      assert.ok(t.asked.frame >= 1, `${name}: the first data was drawn in an animation frame`);
      assert.deepEqual(t.pending, want, name);
      await page.close();
    }
  } finally {
    await quiet.stop();
  }
});

const textOf = (page, id) => page.$eval(`.widget[data-id="${id}"]`, (e) => e.textContent);

test('a change that leaves every widget of a page as it looks asks that page for no frame', { skip }, async () => {
  // A core without the demo: the only change is a settings change of the data name, which a
  // box's frame does not show and a label of the name does.
  const quiet = await startCore();
  try {
    const save = (name, widgets) => quiet.post('/api/layout?name=' + encodeURIComponent(name),
      { version: 1, name, width: 400, height: 200, bg: 'transparent', widgets });
    const box = { id: 'b', type: 'box', x: 0, y: 0, w: 300, h: 60, p: {} };
    assert.equal((await save('boxed', [box])).ok, true);
    assert.equal((await save('named', [box, { id: 'n', type: 'label', x: 0, y: 60, w: 300, h: 60, p: { text: '{name}' } }])).ok, true);
    const settings = await (await quiet.get('/api/settings?m=1')).json();
    let n = 0;
    for (const [layout, frames] of [['boxed', 0], ['named', 1]]) {
      const page = await browser.newPage();
      await page.addInitScript(countTimers);
      await page.goto(quiet.url('/view?layout=' + layout));
      await page.waitForSelector('body[data-loads]', WAIT);
      await page.evaluate(async () => { window.kvrLive = (await import('/ui/live-source.js')).liveSource; });
      await page.waitForFunction(() => !!window.kvrLive.machine(1).stats, null, WAIT);
      await page.waitForFunction(() => { const p = window.kvrTimers().pending; return p.timeout === 0 && p.frame === 0; }, null, WAIT);
      const before = (await page.evaluate(() => window.kvrTimers())).asked.frame;
      const name = 'other' + ++n;
      assert.equal((await quiet.post('/api/settings?m=1', { ...settings, name })).status, 200);
      // The frame, when one is asked for, is asked for as the message is merged, or by a timer
      // when the page delivered another change less than a delivery gap before.
      await page.waitForFunction((want) => window.kvrLive.machine(1).settings.name === want, name, WAIT);
      await page.waitForFunction(() => window.kvrTimers().pending.timeout === 0, null, WAIT);
      const after = (await page.evaluate(() => window.kvrTimers())).asked.frame;
      assert.equal(after - before, frames, layout);
      await page.close();
    }
  } finally {
    await quiet.stop();
  }
});

test('the view page draws the seven widget types with live numbers that change', { skip }, async () => {
  const { page, trouble } = await openPage('/view?layout=seven');
  assert.equal(await page.title(), 'RXQ7 表示');
  for (const type of ['value', 'label', 'status', 'box', 'image', 'machinebox', 'gcd']) {
    assert.ok(await page.$(`.stage .widget.w-${type}`), `a ${type} widget`);
  }
  // The demo counts: the total of games shows digits and moves on.
  await page.waitForFunction(() => /\d+$/.test(document.querySelector('[data-id="games"] .tl-text').textContent), null, WAIT);
  const first = await page.$eval('[data-id="games"] .tl-text', (e) => e.textContent);
  await page.waitForFunction((was) => document.querySelector('[data-id="games"] .tl-text').textContent !== was, first, WAIT);
  assert.equal(await page.$eval('[data-id="games"] .tl-title', (e) => e.textContent), 'TOTAL');
  assert.match(await page.$eval('[data-id="since"] .tl-text', (e) => e.textContent), /^\d{4,}$/, 'four digits, zero-padded');
  // The label keeps its line break as text in a pre-wrap box, without <br>.
  const label = await page.$eval('[data-id="counts"] .tl-text', (e) => ({
    text: e.textContent, ws: getComputedStyle(e).whiteSpace, br: e.querySelectorAll('br').length,
  }));
  assert.match(label.text, /^BIG \d+回 {2}REG \d+回\n差枚 [-+]?\d+$/);
  assert.deepEqual([label.ws, label.br], ['pre-wrap', 0]);
  assert.equal(await page.$eval('[data-id="games"] .tl-ghost', (e) => /^8+$/.test(e.textContent)), true, 'unlit segments');
  assert.equal(await textOf(page, 'name'), '機種未設定');
  assert.match(await page.$eval('[data-id="cd"] .gcd-title', (e) => e.textContent), /^32G$/);
  // Pictures load from the core: the medal picture and an icon have their natural size.
  await page.waitForFunction(() => [...document.querySelectorAll('.w-image img')].every((i) => i.complete && i.naturalWidth > 0), null, WAIT);
  // The value is drawn in the segment face, fitted to its box.
  assert.equal(await page.evaluate(() => document.fonts.check('bold 40px "DSEG7 Classic"')), true);
  const games = await page.$eval('[data-id="games"] .tl-text', (e) => [getComputedStyle(e).fontFamily, parseFloat(e.style.fontSize)]);
  assert.match(games[0], /DSEG7 Classic/);
  assert.ok(games[1] > 30, `fitted size ${games[1]}`);
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.locator('[data-id="games"]').screenshot({ path: ARTIFACTS + 'value-dseg7.png' });
  await page.screenshot({ path: ARTIFACTS + 'view-seven.png' });
  assert.deepEqual(trouble, []);
  await page.close();
});

test('the widget page shows one widget at the top-left, the stage as large as the widget', { skip }, async () => {
  for (const path of ['/widget?layout=seven&w=since', '/widget?layout=seven&id=since', '/view?layout=seven&id=since']) {
    const { page, trouble } = await openPage(path);
    const shown = await page.evaluate(() => {
      const stage = document.querySelector('.stage').getBoundingClientRect();
      const ws = [...document.querySelectorAll('.widget')];
      const r = ws[0].getBoundingClientRect();
      return { ids: ws.map((w) => w.dataset.id), stage: [stage.width, stage.height], at: [r.left, r.top, r.width, r.height] };
    });
    assert.deepEqual(shown, { ids: ['since'], stage: [360, 110], at: [0, 0, 360, 110] }, path);
    assert.equal(await page.isVisible('#msg'), false);
    assert.deepEqual(trouble, []);
    await page.close();
  }
  // On /view the key w means nothing: the whole layout is shown.
  const { page } = await openPage('/view?layout=seven&w=since');
  assert.ok((await page.$$('.widget')).length > 1);
  await page.close();
});

test('a missing widget or layout is said in the message box', { skip }, async () => {
  const cases = [
    ['/widget?layout=seven&w=nope', '部品が見つかりません: nope'],
    ['/view?layout=' + encodeURIComponent('ないレイアウト'), 'レイアウト「ないレイアウト」を読み込めません'],
    ['/view', 'レイアウト「dodara風」を読み込めません'],
  ];
  // The default layout is installed at the first start: without it, /view has nothing to show.
  assert.equal((await fetch(core.url('/api/layout?name=' + encodeURIComponent('dodara風')), { method: 'DELETE' })).status, 200);
  for (const [path, text] of cases) {
    const { page } = await openPage(path);
    assert.equal(await page.textContent('#msg'), text, path);
    const look = await page.$eval('#msg', (e) => {
      const s = getComputedStyle(e);
      const r = e.getBoundingClientRect();
      return [s.fontSize, s.color, s.backgroundColor, r.left, r.top];
    });
    assert.deepEqual(look, ['16px', 'rgb(255, 255, 255)', 'rgba(0, 0, 0, 0.7)', 0, 0], path);
    await page.close();
  }
});

// The colour of the screenshot pixel at (x, y), read by the browser from the PNG.
async function pixel(png, x, y) {
  const page = await browser.newPage();
  const rgba = await page.evaluate(async ([b64, px, py]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return [...g.getImageData(px, py, 1, 1).data];
  }, [png.toString('base64'), x, y]);
  await page.close();
  return rgba;
}

test('the page is transparent and the key bg forces the canvas background', { skip }, async () => {
  const cases = [
    // path, pixel outside the widgets, pixel inside the black value box
    ['/view?layout=seven', [16, 24, 32, 255]],
    ['/view?layout=seven&bg=00ff00', [0, 255, 0, 255]],
    ['/view?layout=seven&bg=%23ff0000', [255, 0, 0, 255]],
    ['/view?layout=seven&bg=transparent', [0, 0, 0, 0]],
  ];
  for (const [path, outside] of cases) {
    const { page, trouble } = await openPage(path);
    await page.waitForFunction(() => /\d/.test(document.querySelector('[data-id="games"] .tl-text').textContent), null, WAIT);
    const shot = await page.screenshot({ omitBackground: true });
    assert.deepEqual(await pixel(shot, 4, 4), outside, path);
    assert.deepEqual(await pixel(shot, 40, 130), [0, 0, 0, 255], path + ': the value box keeps its background');
    // Beyond the canvas the page itself paints nothing.
    assert.equal((await pixel(shot, 810, 460))[3], 0, path + ': the page is transparent');
    assert.deepEqual(trouble, []);
    await page.close();
  }
});

test('fit scales the canvas to the window, keeping its aspect ratio, and follows resizes', { skip }, async () => {
  const { page } = await openPage('/view?layout=seven&fit=1', { width: 400, height: 400 });
  const size = () => page.$eval('.stage', (e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
  });
  assert.deepEqual(await size(), [0, 0, 400, 225]);
  await page.setViewportSize({ width: 1600, height: 450 });
  await page.waitForFunction(() => document.querySelector('.stage').getBoundingClientRect().height === 450, null, WAIT);
  assert.deepEqual(await size(), [0, 0, 800, 450]);
  await page.close();
  const plain = await openPage('/view?layout=seven', { width: 400, height: 400 });
  assert.deepEqual(await plain.page.$eval('.stage', (e) => e.getBoundingClientRect().width), 800, 'no fit: natural size');
  await plain.page.close();
});

test('a hostile layout injects nothing, fetches nothing outside, stays responsive and logs no error', { skip }, async () => {
  const { page, trouble } = await openPage('/view?layout=hostile');
  await page.waitForFunction(() => /\d/.test(document.querySelector('[data-id="v"] .tl-text').textContent), null, WAIT);
  const seen = await page.evaluate(() => ({
    pwned: window.__pwned === undefined ? 0 : window.__pwned,
    scripts: document.querySelectorAll('script').length,
    images: [...document.querySelectorAll('img')].map((i) => i.getAttribute('src')).filter((s) => s !== null),
    widgets: document.querySelectorAll('.widget').length,
    valueText: document.querySelector('[data-id="v"] .tl-text').textContent,
    valueColor: getComputedStyle(document.querySelector('[data-id="v"] .tl-text')).color,
    styles: [...document.querySelectorAll('.widget')].slice(0, 12).map((e) => e.getAttribute('style')).join(' '),
  }));
  assert.equal(seen.pwned, 0);
  assert.equal(seen.scripts, 1, 'only the page module');
  assert.deepEqual(seen.images, [], 'no picture from anywhere but the core');
  assert.ok(seen.widgets <= 500, `${seen.widgets} widgets`);
  assert.ok(seen.valueText.startsWith('<img src=x onerror='), 'markup is shown as text');
  assert.equal(seen.valueColor, 'rgb(255, 255, 255)', 'a url() colour is no colour');
  assert.doesNotMatch(seen.styles, /url\(/);
  // Still responsive: the page answers and keeps drawing the live numbers.
  const before = await page.$eval('[data-id="v"] .tl-text', (e) => e.textContent);
  await page.waitForFunction((was) => document.querySelector('[data-id="v"] .tl-text').textContent !== was, before, WAIT);
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  assert.deepEqual(trouble, []);
  await page.close();
});

test('fitted text is measured again when a web font arrives', { skip }, async () => {
  const { page, trouble } = await openPage('/view?layout=fonts');
  await page.waitForFunction(() => document.fonts.check('bold 20px "DSEG14 Classic"'), null, WAIT);
  // The label's text never changes, so only the font's arrival can have fitted it again.
  await page.evaluate(async () => { window.textLook = await import('/lib/text-look.js'); });
  await page.waitForFunction(() => {
    const { fitFontSize, canvasFont } = window.textLook;
    const t = document.querySelector('[data-id="seg14"] .tl-text');
    const c = document.createElement('canvas').getContext('2d');
    c.font = canvasFont('DSEG14', true, false, 100);
    const r = t.getBoundingClientRect();
    return parseFloat(t.style.fontSize) === fitFontSize(0, 'KVR-14', c.measureText('KVR-14').width, 1, r.width, r.height);
  }, null, WAIT);
  assert.match(await page.$eval('[data-id="seg14"] .tl-text', (e) => getComputedStyle(e).fontFamily), /DSEG14 Classic/);
  assert.deepEqual(trouble, []);
  await page.close();
});

test('saving a layout reloads only the pages that show it', { skip }, async () => {
  const doc = (name, text) => ({
    version: 1, name, width: 300, height: 100, widgets: [{ id: 'l', type: 'label', x: 0, y: 0, w: 300, h: 100, p: { text } }],
  });
  await core.saveLayout('left', doc('left', 'one'));
  await core.saveLayout('right', doc('right', 'right'));
  const a = await openPage('/view?layout=left');
  const b = await openPage('/widget?layout=right&w=l');
  for (const { page } of [a, b]) await page.waitForSelector('body[data-infos]', WAIT);
  const loads = (p) => p.$eval('body', (e) => Number(e.dataset.loads));
  assert.equal(await textOf(a.page, 'l'), 'one');

  await core.saveLayout('left', doc('left', 'two'));
  await a.page.waitForFunction(() => document.body.dataset.loads === '2', null, WAIT);
  assert.equal(await textOf(a.page, 'l'), 'two');
  // The other page has seen the save's info message too, and stayed.
  const verOf = (p) => p.evaluate(async () => {
    const { info } = await import('/ui/live-source.js');
    return info().layoutVer.left;
  });
  const ver = await verOf(a.page);
  await b.page.evaluate(async () => { window.liveInfo = (await import('/ui/live-source.js')).info; });
  await b.page.waitForFunction((v) => window.liveInfo().layoutVer.left === v, ver, WAIT);
  assert.equal(await loads(b.page), 1);
  assert.equal(await textOf(b.page, 'l'), 'right');

  await core.saveLayout('right', doc('right', 'changed'));
  await b.page.waitForFunction(() => document.querySelector('.widget').textContent === 'changed', null, WAIT);
  assert.equal(await loads(b.page), 2);
  for (const { page, trouble } of [a, b]) {
    assert.deepEqual(trouble, []);
    await page.close();
  }
});

test('twelve overlay sources in one browser all update', { skip }, async () => {
  // Streaming software runs every source in one browser; the pages share one event stream, so
  // the browser's six connections per host never hold the seventh page back.
  const context = await browser.newContext();
  const pages = [];
  for (let k = 0; k < 12; k++) {
    const path = k % 3 === 0 ? '/view?layout=seven' : `/widget?layout=seven&w=${k % 2 ? 'games' : 'since'}`;
    pages.push(await openPage(path, { width: 400, height: 200 }, context));
  }
  const games = (p) => p.$eval('.widget[data-id="games"], .widget[data-id="since"]', (e) => e.textContent);
  const first = await Promise.all(pages.map(({ page }) => games(page)));
  await Promise.all(pages.map(({ page }, i) => page.waitForFunction(
    (was) => document.querySelector('.widget[data-id="games"], .widget[data-id="since"]').textContent !== was,
    first[i], WAIT)));
  for (const { trouble } of pages) assert.deepEqual(trouble, []);
  await context.close();
});

test('the pages declare their icon, so the browser asks for nothing that is missing', { skip }, async () => {
  for (const path of ['/', '/view?layout=seven', '/widget?layout=seven&w=games']) {
    const page = await browser.newPage();
    const missing = [];
    page.on('response', (r) => { if (r.status() >= 400) missing.push(r.status() + ' ' + r.url()); });
    await page.goto(core.url(path), { waitUntil: 'load' });
    const icon = await page.$eval('link[rel="icon"]', (l) => l.href);
    const res = await page.request.get(icon);
    assert.equal(res.status(), 200, icon);
    assert.match(res.headers()['content-type'], /^image\/svg\+xml/);
    assert.deepEqual(missing, [], path);
    await page.close();
  }
});
