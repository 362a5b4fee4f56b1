// A layout of today's format, with no theme, renders as it did when the fixture was taken: one
// widget of each palette type on a known day, and for every element on the stage its rectangle
// and the computed styles that make its look, canvases by a digest of their pixels.
//
// The fixture is fixtures/plain-look.txt. To take it again after an intended change of the
// widgets' look: KVR_TAKE_LOOK=1 KVR_CORE=build/bin/kvr-core node --test tests/browser/plain-look.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { dayMachineFile } from '../fixtures/days/days.mjs';
import { REPLAY, notBuilt, startCore } from '../pages/core.mjs';
import { launch, noBrowser } from './browser.mjs';

const FIXTURE = fileURLToPath(new URL('./fixtures/plain-look.txt', import.meta.url));
const TAKE = process.env.KVR_TAKE_LOOK === '1';
const skip = notBuilt || noBrowser || (!TAKE && !existsSync(FIXTURE) && 'no fixture');
const WAIT = { timeout: 20000 };

/** One widget of each palette type with the type's defaults; the tables short, to keep it small. */
export const PLAIN = {
  version: 1, name: 'plain', width: 1280, height: 720, bg: '#101820', machine: 1,
  widgets: [
    { id: 'value', type: 'value', x: 10, y: 10, w: 240, h: 80, p: {} },
    { id: 'label', type: 'label', x: 260, y: 10, w: 420, h: 60, p: {} },
    { id: 'status', type: 'status', x: 690, y: 10, w: 200, h: 60, p: { normalText: '通常', blink: false } },
    { id: 'graph', type: 'graph', x: 10, y: 100, w: 500, h: 260, p: {} },
    { id: 'history', type: 'history', x: 520, y: 100, w: 750, h: 260, p: { rows: 5, columns: 'no,g,type,gain,ren,counter,rate' } },
    { id: 'payout', type: 'payout', x: 10, y: 370, w: 420, h: 340, p: { rows: '0-3,8,15,BB,RB' } },
    { id: 'meter', type: 'meter', x: 440, y: 370, w: 420, h: 120, p: {} },
    { id: 'machinebox', type: 'machinebox', x: 900, y: 10, w: 370, h: 80, p: {} },
    { id: 'gcd', type: 'gcd', x: 870, y: 370, w: 200, h: 120, p: { showIn: 'always' } },
    { id: 'tenjo', type: 'tenjo', x: 1080, y: 370, w: 190, h: 120, p: { tenjo: 1000 } },
    { id: 'slumpinfo', type: 'slumpinfo', x: 440, y: 500, w: 260, h: 210, p: {} },
    { id: 'rendiff', type: 'rendiff', x: 710, y: 500, w: 220, h: 100, p: {} },
    { id: 'rankboard', type: 'rankboard', x: 940, y: 500, w: 330, h: 210, p: {} },
    { id: 'image', type: 'image', x: 710, y: 610, w: 100, h: 100, p: {} },
    { id: 'box', type: 'box', x: 820, y: 610, w: 110, h: 100, p: {} },
  ],
};

// The computed styles that make an element's look.
const PROPS = [
  'display', 'position', 'visibility', 'opacity', 'color', 'background-color', 'background-image',
  'font-family', 'font-size', 'font-weight', 'font-style', 'line-height', 'letter-spacing',
  'text-align', 'text-shadow', 'white-space', 'border-top-color', 'border-top-width',
  'border-top-style', 'border-left-color', 'border-left-width', 'border-top-left-radius', 'box-shadow',
  'padding-top', 'padding-left', 'transform', 'filter', 'z-index', 'overflow-x', 'overflow-y',
  '-webkit-text-stroke-width', '-webkit-text-stroke-color', 'object-fit',
];

// The fixture's text: first the usual value of each style (the most common one), then one line
// per element with its path, rectangle, the styles that differ from the usual, its own text and
// a canvas's digest. Short enough to read in a review.
function fixtureText(look) {
  const usual = {};
  for (const p of PROPS) {
    const seen = new Map();
    for (const e of look) seen.set(e.style[p], (seen.get(e.style[p]) || 0) + 1);
    usual[p] = [...seen].sort((a, b) => b[1] - a[1])[0][0];
  }
  const lines = look.map((e) => {
    const diff = Object.fromEntries(PROPS.filter((p) => e.style[p] !== usual[p]).map((p) => [p, e.style[p]]));
    const rest = { rect: e.rect, style: diff };
    if (e.text !== undefined) rest.text = e.text;
    if (e.pixels !== undefined) rest.pixels = e.pixels;
    return JSON.stringify([e.path, rest]);
  });
  return JSON.stringify({ usual }) + '\n' + lines.join('\n') + '\n';
}

function fromFixture(text) {
  const [head, ...lines] = text.trim().split('\n');
  const { usual } = JSON.parse(head);
  return lines.map((line) => {
    const [path, rest] = JSON.parse(line);
    const e = { path, rect: rest.rect, style: { ...usual, ...rest.style } };
    e.style = Object.fromEntries(PROPS.map((p) => [p, e.style[p]]));
    if (rest.pixels !== undefined) e.pixels = rest.pixels;
    if (rest.text !== undefined) e.text = rest.text;
    return e;
  });
}

let core;
let browser;
before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launch();
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  const day = dayMachineFile(1000, { replay: REPLAY });
  writeFileSync(join(core.dir, 'saves', 'day-1000.json'), JSON.stringify(day.file));
  const res = await core.post('/api/load?m=1&name=day-1000');
  assert.equal(res.status, 200, await res.text());
  const saved = await core.post('/api/layout?name=plain', PLAIN);
  assert.equal(saved.status, 200, await saved.text());
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

/** Every element under the stage in document order: where it is, its rectangle and styles. */
function lookOf(props) {
  const root = document.getElementById('host');
  const out = [];
  const digest = (c) => {
    try {
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let h = 2166136261;
      for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 16777619) >>> 0;
      return c.width + 'x' + c.height + ':' + h.toString(16);
    } catch (e) {
      return 'unreadable';
    }
  };
  const walk = (e, path) => {
    const r = e.getBoundingClientRect();
    const cs = getComputedStyle(e);
    const entry = {
      path, rect: [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 100) / 100),
      style: Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p)])),
    };
    if (e instanceof HTMLCanvasElement) entry.pixels = digest(e);
    const own = [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('');
    if (own) entry.text = own;
    out.push(entry);
    [...e.children].forEach((c, i) => walk(c, path + '/' + (c.dataset.id || c.tagName.toLowerCase() + i)));
  };
  walk(root, 'host');
  return out;
}

test('a layout without a theme renders as before: every element\'s rectangle and look', { skip }, async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const trouble = [];
  page.on('pageerror', (e) => trouble.push('page error: ' + e));
  await page.addInitScript({ content: 'window.__lookOf = ' + lookOf.toString() + ';' });
  await page.goto(core.url('/view?layout=plain'));
  await page.waitForSelector('body[data-loads]', WAIT);
  await page.waitForFunction(() => {
    const l = document.querySelector('link[data-tables-css]');
    return l && l.sheet && document.fonts.status === 'loaded'
      && document.querySelectorAll('[data-id="payout"] tbody tr').length > 0
      && document.querySelectorAll('[data-id="history"] tbody tr').length > 0
      && document.querySelector('[data-id="graph"][data-draws]')
      && document.querySelector('[data-id="rankboard"]').textContent !== '';
  }, null, WAIT);
  // The look is taken once it holds still over several frames (pictures and fonts arrive late).
  await page.waitForFunction((props) => {
    const look = JSON.stringify(window.__lookOf(props));
    window.__still = look === window.__last ? (window.__still || 0) + 1 : 0;
    window.__last = look;
    return window.__still >= 5 && [...document.images].every((i) => i.complete);
  }, PROPS, { ...WAIT, polling: 'raf' });
  const look = await page.evaluate(lookOf, PROPS);
  if (TAKE) {
    writeFileSync(FIXTURE, fixtureText(look));
  } else {
    const want = fromFixture(readFileSync(FIXTURE, 'utf8'));
    const paths = (l) => l.map((e) => e.path);
    assert.deepEqual(paths(look), paths(want), 'the same elements');
    for (const [i, e] of look.entries()) assert.deepEqual(e, want[i], e.path);
  }
  assert.deepEqual(trouble, []);
  await page.close();
});
