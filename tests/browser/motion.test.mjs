// Motion on stream in Chromium, with a BIG played on the board emulator: the status word's
// entrance (finite animations of transform or opacity only), a number that counts through
// values between the old and the new one and ends on the new one exactly, the alert's start
// toast with its sound and then the end summary, a queue that stays bounded, `motion=0` running
// no animation at all, and each shipped overlay caught mid-entrance with its status word never
// washed out. An in-page sampler reads every animation frame; every wait is on page state.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';

import { notBuilt, startCore } from '../pages/core.mjs';
import { AUDIO_STAND_IN, audioLog, words } from './audio-stand-in.mjs';
import { launch, newContext, newPage, noBrowser, shot, until } from './browser.mjs';
import { noEmu, startBoard } from './board-emu.mjs';

const skip = notBuilt || noBrowser || noEmu;
const WAIT = { timeout: 20000 };
const SHIPPED = ['OBS_下部バー', 'OBS_オリジナル', 'OBS_縦配信'];
// The lowest opacity the status word may show at any sampled moment of a BIG.
const MIN_WORD_OPACITY = 0.7;

// A short silent WAV file.
function wav(ms = 100) {
  const n = Math.round(8 * ms);
  const b = Buffer.alloc(44 + n, 128);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + n, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(8000, 24);
  b.writeUInt32LE(8000, 28);
  b.writeUInt16LE(1, 32);
  b.writeUInt16LE(8, 34);
  b.write('data', 36);
  b.writeUInt32LE(n, 40);
  return b;
}

const off = Object.fromEntries(['start', 'end', 'chain', 'near', 'high', 'cd'].map((k) => [k + 'On', false]));
const MOTION = {
  version: 1, name: 'motion', width: 900, height: 620, bg: '#102030', machine: 1,
  widgets: [
    { id: 'word', type: 'status', x: 0, y: 0, w: 900, h: 100, p: { normalText: 'NORMAL', enter: 'zoom', enterMs: 900, blink: false, glowPulses: 2 } },
    { id: 'cnt', type: 'value', x: 0, y: 100, w: 450, h: 90, p: { field: 'diff', count: true, countMs: 400, font: 'sans-serif' } },
    { id: 'toast', type: 'alert', x: 0, y: 200, w: 900, h: 90, p: { ...off, startOn: true, endOn: true, startMs: 500, endMs: 500, startSound: 'fan.wav', volume: 0.5 } },
    { id: 'probe', type: 'label', x: 450, y: 100, w: 450, h: 90, p: { text: 'G{games} B{bigCount} D{diff}' } },
    { id: 'highs', type: 'alert', x: 0, y: 300, w: 900, h: 90, p: { ...off, highOn: true, highStep: 1, highMs: 30000 } },
    { id: 'slump', type: 'graph', x: 0, y: 400, w: 900, h: 120, p: { mode: 'slump', drawIn: true, tabs: false } },
    { id: 'seg', type: 'value', x: 0, y: 520, w: 900, h: 100, p: { field: 'diff', count: true, font: 'DSEG7', ghost: true, align: 'right', outline: 2, suffix: '枚', sign: '1' } },
  ],
};

// Installed before the page's scripts: every animation frame it notes the status words'
// opacity while a bonus word shows and every running animation's target, animated properties
// and whether it ends; on every change of the page, the text the counting number shows.
const SAMPLER = `(() => {
  const s = { opacity: {}, values: [], anims: [], toasts: {}, frames: 0 };
  Object.defineProperty(window, '__motion', { value: s });
  const seen = new Set();
  const tick = () => {
    s.frames++;
    note();
    for (const e of document.querySelectorAll('.stage .w-status')) {
      const t = e.querySelector('.tl-text');
      if (!t || !/BIG/.test(t.textContent) || getComputedStyle(e).visibility === 'hidden') continue;
      const op = Number(getComputedStyle(e).opacity);
      const id = e.getAttribute('data-id');
      s.opacity[id] = Math.min(s.opacity[id] ?? 1, op);
    }
    for (const e of document.querySelectorAll('[data-alert]')) {
      const shown = JSON.parse(e.getAttribute('data-alert')).shown;
      const list = s.toasts[e.getAttribute('data-id')] || (s.toasts[e.getAttribute('data-id')] = []);
      if (shown && list[list.length - 1] !== shown) list.push(shown);
    }
    for (const a of document.getAnimations()) {
      if (seen.has(a)) continue;
      seen.add(a);
      const props = new Set();
      for (const k of a.effect.getKeyframes()) for (const p of Object.keys(k)) if (!['offset', 'computedOffset', 'easing', 'composite'].includes(p)) props.add(p);
      const el = a.effect.target;
      s.anims.push({ on: (el.closest('.widget') || el).getAttribute('data-id') + ' ' + el.className, props: [...props], ends: Number.isFinite(a.effect.getComputedTiming().endTime) });
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  // The text the counting number shows: while its strip is opaque, the line the strip's
  // transform has moved into view, else the widget's text; the two never show together.
  s.shown = () => {
    const w = document.querySelector('[data-id="cnt"]');
    const t = w && w.querySelector('.tl-text');
    if (!t) return null;
    const tape = w.querySelector('.tl-roll-tape');
    const strip = tape ? getComputedStyle(tape) : null;
    const rolls = !!strip && Number(strip.opacity) > 0;
    if (rolls === Number(getComputedStyle(t).opacity) > 0) s.overlaps = (s.overlaps || 0) + 1;
    if (!rolls) return t.textContent;
    const y = new DOMMatrixReadOnly(strip.transform).m42;
    return tape.textContent.split('\\n')[Math.round(-y / parseFloat(strip.lineHeight))];
  };
  // Every text the counting number shows, at every frame and every change of the page.
  const note = () => {
    const v = s.shown();
    if (v !== null && s.values[s.values.length - 1] !== v) s.values.push(v);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
})();`;

let dir;
let emu;
let core;
let browser;
const pages = {};

const board = { seq: 0, in: 100, out: 50, big: 0, bigOn: 0 };
// The difference out − in of every line sent, so a test can tell a real state from a step between.
const sentRaw = [];
let rawAtOld = 0;
const send = () => {
  board.seq++;
  sentRaw.push(board.out - board.in);
  emu.stdin.write(`send $CNT,${board.seq},${board.in},${board.out},0,${board.big},0,${board.bigOn},1,0,0\n`);
};
const alertOf = (page, id) => page.evaluate((i) => JSON.parse(document.querySelector(`[data-id="${i}"]`).getAttribute('data-alert') || '{}'), id);
const motion = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.__motion)));
const cntText = (page) => page.evaluate(() => document.querySelector('[data-id="cnt"] .tl-text').textContent);
const probeText = (page) => page.evaluate(() => document.querySelector('[data-id="probe"] .tl-text').textContent);
// Waits until the probe label of the motion layout matches `re`; answers its difference text.
async function waitProbe(page, re) {
  try {
    await page.waitForFunction((src) => new RegExp(src).test(document.querySelector('[data-id="probe"] .tl-text').textContent), re.source, WAIT);
  } catch {
    throw new Error(`the probe shows "${await probeText(page)}", not ${re}`);
  }
  return /D(\S+)/.exec(await probeText(page))[1];
}
let oldDiff = '';

async function openView(context, path) {
  const page = await newPage(context);
  await page.goto(core.url(path));
  await page.waitForSelector('body[data-loads]', WAIT);
  return page;
}

before(async () => {
  if (skip) return;
  const b = await startBoard('kvr-motion-');
  ({ dir, emu } = b);
  core = await startCore({
    files: {
      'config.json': JSON.stringify({ machineCount: 1, conns: [{ port: b.link, auto: true }] }),
      'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
      'SE/fan.wav': wav(),
    },
  });
  assert.equal((await core.post('/api/layout?name=motion', MOTION)).status, 200);
  browser = await launch();
  const context = await newContext(browser, { viewport: { width: 1280, height: 720 } });
  await context.addInitScript({ content: AUDIO_STAND_IN + '\n' + SAMPLER });
  send();
  pages.view = await openView(context, '/view?layout=motion');
  pages.still = await openView(context, '/view?layout=motion&motion=0');
  for (const name of SHIPPED) pages[name] = await openView(context, '/view?fit=1&layout=' + encodeURIComponent(name));
  await pages.view.mouse.click(5, 395); // a press: the browser lets the page make sound
  for (const p of [pages.view, pages.still]) await p.waitForFunction(() => /\d/.test(document.querySelector('[data-id="cnt"] .tl-text').textContent), null, WAIT);
  // A few games, then the BIG.
  await waitProbe(pages.view, /^G\d+ B0 /);
  const g = Number(/^G(\d+)/.exec(await probeText(pages.view))[1]);
  for (let i = 0; i < 3; i++) {
    board.in += 3;
    send();
  }
  await waitProbe(pages.view, new RegExp(`^G${g + 3} B0 `));
  board.in += 3;
  board.big++;
  board.bigOn = 1;
  send();
  oldDiff = await waitProbe(pages.view, new RegExp(`^G${g + 3} B1 `));
  rawAtOld = board.out - board.in;
});
after(async () => {
  for (const p of Object.values(pages)) assert.deepEqual(p.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
  if (emu) emu.kill('SIGKILL');
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a BIG plays the entrance, counts the number, and the alert shows the start, then the end summary', { skip }, async () => {
  const { view } = pages;
  await view.waitForFunction(() => window.__motion.anims.some((a) => a.on.startsWith('word ')), null, WAIT);
  await view.bringToFront();
  await view.waitForFunction(() => JSON.parse(document.querySelector('[data-id="toast"]').getAttribute('data-alert')).count >= 1, null, WAIT);
  assert.match((await alertOf(view, 'toast')).last, /^BIG 突入！ /);
  // Coins paid in the BIG arrive in one message: the number counts up to them.
  board.out += 300;
  send();
  await view.waitForFunction((n) => Number(/D(\S+)/.exec(document.querySelector('[data-id="probe"] .tl-text').textContent)[1]) === n, Number(oldDiff) + 300, WAIT);
  const newDiff = /D(\S+)/.exec(await probeText(view))[1];
  await view.waitForFunction((t) => document.querySelector('[data-id="cnt"] .tl-text').textContent === t, newDiff, WAIT);
  await view.waitForFunction((t) => window.__motion.shown() === t, newDiff, WAIT);
  board.bigOn = 0;
  send();
  board.in += 3;
  send();
  await view.waitForFunction(() => JSON.parse(document.querySelector('[data-id="toast"]').getAttribute('data-alert')).count >= 2, null, WAIT);
  const end = await alertOf(view, 'toast');
  assert.equal(end.count, 2);
  assert.match(end.last, /^BIG 終了 \+\d+枚（1連）$/);
  await shot(view, 'motion-view-end');

  const m = await motion(view);
  const anims = m.anims.filter((a) => !a.on.startsWith('highs '));
  assert.ok(anims.some((a) => a.on === 'word widget w-status tl'), 'the status word entered');
  assert.ok(anims.some((a) => a.on === 'word glow-pulse'), 'its frame pulsed');
  assert.ok(anims.some((a) => a.on === 'toast al-toast'), 'the toast entered');
  assert.ok(anims.some((a) => a.on === 'slump g-draw-in'), 'the slump line drew its newest segment in');
  assert.ok(anims.some((a) => a.on === 'cnt tl-roll-tape'), 'the number counted by moving its strip');
  assert.ok(Number(await view.getAttribute('[data-id="slump"]', 'data-draw-ins')) >= 1);
  for (const a of m.anims) {
    assert.ok(a.ends, `${a.on}: finite`);
    assert.ok(a.props.length > 0 && a.props.every((p) => p === 'transform' || p === 'opacity'), `${a.on}: ${a.props}`);
  }
  // Towards 300 more than before (from the value shown when the coins came): values in between,
  // then exactly the new one.
  const from = Number(oldDiff);
  const j = m.values.indexOf(newDiff);
  const between = m.values.slice(0, j).map(Number).filter((v) => v > from + 3 && v < from + 300);
  assert.ok(j > 0 && between.length > 0, m.values.join(' '));
  assert.ok(!m.overlaps, `the strip and the text showed together (or neither) ${m.overlaps} times`);
  // A later count (the game after the BIG) ends on its value too.
  await view.waitForFunction(() => window.__motion.shown()
    === /D(\S+)/.exec(document.querySelector('[data-id="probe"] .tl-text').textContent)[1], null, WAIT);
  assert.ok((m.opacity.word ?? 1) >= MIN_WORD_OPACITY, `status opacity ${m.opacity.word}`);

  const played = words(await audioLog(view)).filter((w) => w.startsWith('play:'));
  assert.deepEqual(played, ['play:/se/fan.wav'], 'the start toast sounds once, the end has no sound');
});

test('a burst of events keeps at most five toasts waiting', { skip }, async () => {
  const { view } = pages;
  const before = await alertOf(view, 'highs');
  await view.bringToFront();
  // Nine new highs, each seen by the page before the next.
  for (let i = 0; i < 9; i++) {
    const d = Number(/D(\S+)/.exec(await probeText(view))[1]);
    board.out += 20;
    send();
    await view.waitForFunction((n) => Number(/D(\S+)/.exec(document.querySelector('[data-id="probe"] .tl-text').textContent)[1]) === n, d + 20, WAIT);
  }
  await view.waitForFunction((n) => JSON.parse(document.querySelector('[data-id="highs"]').getAttribute('data-alert')).dropped > n, before.dropped || 0, WAIT);
  const a = await alertOf(view, 'highs');
  assert.ok(a.waiting <= 5 && a.shown !== '', JSON.stringify(a));
});

// Runs in a page: how two PNG pictures (data addresses) of one size differ, channel by channel.
const PICTURE_DIFF = async ([x, y]) => {
  const load = (src) => new Promise((resolve, reject) => {
    const i = new Image();
    i.onload = () => resolve(i);
    i.onerror = reject;
    i.src = src;
  });
  const pixels = (i) => {
    const c = document.createElement('canvas');
    c.width = i.width;
    c.height = i.height;
    const g = c.getContext('2d');
    g.drawImage(i, 0, 0);
    return g.getImageData(0, 0, i.width, i.height).data;
  };
  const [a, b] = [pixels(await load(x)), pixels(await load(y))];
  let differ = 0;
  let most = 0;
  for (let k = 0; k < a.length; k += 4) {
    const d = Math.max(Math.abs(a[k] - b[k]), Math.abs(a[k + 1] - b[k + 1]), Math.abs(a[k + 2] - b[k + 2]));
    if (d) differ++;
    most = Math.max(most, d);
  }
  return { differ, most, of: a.length / 4 };
};
const dataUrl = (png) => 'data:image/png;base64,' + png.toString('base64');

test('a number at rest after its count looks as the same number drawn without motion', { skip }, async () => {
  const { view, still } = pages;
  // The last change of the burst was a payout: both numbers counted to it and rest there.
  const d = /D(\S+)/.exec(await probeText(view))[1];
  await still.waitForFunction((t) => /D(\S+)/.exec(document.querySelector('[data-id="probe"] .tl-text').textContent)[1] === t, d, WAIT);
  await view.waitForFunction(() => document.getAnimations().every((a) => !a.effect.target.classList.contains('tl-roll-tape')), null, WAIT);
  // The plain number pixel for pixel; with unlit segments and an outline, the strip's layers are
  // blended by the compositor, which may round a glyph's edge pixels a little otherwise (a
  // misplaced strip differs by far more, all along the glyphs).
  for (const [id, edge] of [['cnt', 0], ['seg', 32]]) {
    const rests = await view.evaluate((i) => Number(getComputedStyle(document.querySelector(`[data-id="${i}"] .tl-roll-tape`)).opacity), id);
    assert.equal(rests, 1, `${id}: the strip shows the final value`);
    const pictures = [await view.locator(`[data-id="${id}"]`).screenshot(), await still.locator(`[data-id="${id}"]`).screenshot()];
    const diff = await view.evaluate(PICTURE_DIFF, pictures.map(dataUrl));
    assert.ok(diff.most <= edge && diff.differ <= diff.of / 100, `${id}: ${JSON.stringify(diff)}`);
  }
});

test('motion=0 runs no animation and shows no step between two values', { skip }, async () => {
  const { still } = pages;
  await still.bringToFront();
  await still.waitForFunction(() => JSON.parse(document.querySelector('[data-id="toast"]').getAttribute('data-alert')).count >= 2, null, WAIT);
  const m = await motion(still);
  assert.deepEqual(m.anims, []);
  const i = m.values.indexOf(oldDiff);
  assert.ok(i >= 0, m.values.join(' '));
  // Every value shown after it is one the machine really had (a page behind the others may skip
  // some, drawing only the newest when it draws again): never a step between two of them.
  const real = new Set(sentRaw.map((r) => r - rawAtOld));
  const later = m.values.slice(i + 1);
  assert.ok(later.length > 0 && later.every((v) => real.has(Number(v) - Number(oldDiff))), `${m.values.join(' ')} / ${[...real].join(' ')}`);
  assert.ok(later.some((v) => Number(v) - Number(oldDiff) >= 297), m.values.join(' '));
});

test('each shipped overlay keeps its status word readable through the BIG, caught mid-entrance', { skip }, async () => {
  for (const name of SHIPPED) {
    const page = pages[name];
    // A BIG of its own while the page is in front: one that began while it was behind may have
    // finished its entrance before the page drew a frame (a delivery that waits for its gap waits
    // on a timer, which the browser throttles there).
    await page.bringToFront();
    await nextBig(page);
    await page.waitForFunction(() => window.__motion.anims.some((a) => a.on.includes('w-status')), null, WAIT);
    const m = await motion(page);
    const ids = Object.keys(m.opacity);
    assert.ok(ids.length > 0, `${name}: a status word showed the BIG`);
    for (const id of ids) assert.ok(m.opacity[id] >= MIN_WORD_OPACITY, `${name} ${id}: opacity ${m.opacity[id]}`);
    for (const a of m.anims) assert.ok(a.ends && a.props.every((p) => p === 'transform' || p === 'opacity'), `${name} ${a.on}`);
  }
});

// The machine's phase as the core has it.
const phase = async () => (await (await core.get('/api/state?m=1')).json()).stats.phase;

// Ends the running BIG (the core and the page have seen it end) and starts the next one.
async function nextBig(page) {
  board.bigOn = 0;
  send();
  board.in += 3;
  send();
  await until(async () => (await phase()) === 'normal', 'the end of the BIG');
  await page.waitForFunction(() => ![...document.querySelectorAll('.w-status .tl-text')].some((e) => /BIG/.test(e.textContent)), null, WAIT);
  board.in += 3;
  board.big++;
  board.bigOn = 1;
  send();
}
// Runs in the page: waits for the status word's entrance, holds every animation there and
// answers the word's opacity at that moment.
const CATCH_ENTRANCE = () => new Promise((resolve, reject) => {
  const end = performance.now() + 15000;
  const look = () => {
    const a = document.getAnimations().find((x) => x.playState === 'running' && x.effect.target.classList.contains('w-status'));
    if (!a && performance.now() > end) return reject(new Error('no entrance: ' + document.querySelector('.w-status .tl-text').textContent + ' ' + document.getAnimations().length));
    if (!a) return requestAnimationFrame(look);
    for (const x of document.getAnimations()) x.pause();
    return resolve(Number(getComputedStyle(a.effect.target).opacity));
  };
  look();
});

const SHOT_NAMES = { 'OBS_下部バー': 'bottom-bar', 'OBS_オリジナル': 'original', 'OBS_縦配信': 'vertical' };

test('screenshots of each shipped overlay mid-entrance, at 1920 × 1080 and 1280 × 720', { skip }, async () => {
  for (const [w, h] of [[1920, 1080], [1280, 720]]) {
    for (const name of SHIPPED) {
      const page = pages[name];
      await page.setViewportSize({ width: w, height: h });
      await page.bringToFront();
      const ended = nextBig(page);
      const entering = page.evaluate(CATCH_ENTRANCE);
      await ended;
      // Caught while the word comes in: the page's animations are held there for the picture.
      const opacity = await entering;
      assert.ok(opacity >= MIN_WORD_OPACITY, `${name}: opacity ${opacity} mid-entrance`);
      await shot(page, `motion-${SHOT_NAMES[name]}-${w}x${h}`);
      await page.evaluate(() => { for (const x of document.getAnimations()) x.play(); });
    }
  }
  for (const name of SHIPPED) {
    const m = await motion(pages[name]);
    for (const [id, op] of Object.entries(m.opacity)) assert.ok(op >= MIN_WORD_OPACITY, `${name} ${id}: opacity ${op}`);
  }
});
