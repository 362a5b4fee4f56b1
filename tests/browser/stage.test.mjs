// The stage in the browser with hand-made machine records: which machine a widget shows, the
// frame and colours by phase, visibility conditions and the editor's placeholders, the name box
// and the game countdown, that an unchanged widget is not touched again and that one changed in
// place shows its new look once the stage is told.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, noBrowser } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 15000 };

let core;
let browser;
before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

const LAYOUT = {
  version: 1, name: 't', width: 600, height: 400, bg: 'transparent', machine: 1,
  widgets: [
    { id: 'games', type: 'value', x: 0, y: 0, w: 200, h: 60, p: { field: 'games', bigColor: '#ff00ff' } },
    { id: 'two', type: 'value', x: 200, y: 0, w: 200, h: 60, m: 2, p: { field: 'games' } },
    { id: 'word', type: 'status', x: 0, y: 60, w: 200, h: 60, p: { normalText: 'normal' } },
    { id: 'panel', type: 'box', x: 0, y: 120, w: 100, h: 60, p: { bigBg: '#ff0000', blink: true, showIn: 'big' } },
    { id: 'name', type: 'machinebox', x: 200, y: 120, w: 300, h: 100, p: {} },
    { id: 'inline', type: 'machinebox', x: 200, y: 220, w: 300, h: 60, p: { arrange: 'inline', showIn: 'always' } },
    { id: 'cd', type: 'gcd', x: 0, y: 220, w: 200, h: 120, p: {} },
  ],
};

/** A page with a stage fed by a hand-made source: `push(m, stats, settings)` delivers a record. */
async function stagePage(opts, layout = LAYOUT, clockAt = null) {
  const page = await browser.newPage({ timezoneId: 'Asia/Tokyo' });
  if (clockAt) await page.clock.install({ time: clockAt });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // (The text page this starts from has no icon: its 404 is not the stage's.)
  page.on('console', (m) => { if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text()); });
  await page.goto(core.url('/fonts/OFL.txt'));
  await page.setContent('<!doctype html><html><head></head><body style="margin:0"><div id="host"></div></body></html>');
  await page.evaluate(async ([layout, o]) => {
    const { Stage } = await import('/ui/stage.js');
    const { normalizeLayout } = await import('/lib/layout.js');
    const { newMachine } = await import('/lib/live.js');
    const recs = new Map();
    const listeners = new Set();
    const source = {
      machine: (m) => { if (!recs.has(m)) recs.set(m, newMachine()); return recs.get(m); },
      onData: (fn) => { listeners.add(fn); return () => listeners.delete(fn); },
    };
    const stage = new Stage(document.getElementById('host'), o, source);
    stage.setLayout(normalizeLayout(layout));
    // The stage adds its style sheet; the checks below read computed styles.
    const css = document.querySelector('link[data-stage-css]');
    if (!css.sheet) await new Promise((r) => css.addEventListener('load', r));
    window.t = {
      stage,
      push(m, stats, settings = {}) {
        const r = source.machine(m);
        r.stats = stats;
        r.settings = settings;
        r.ver++;
        for (const fn of listeners) fn([m]);
      },
    };
  }, [layout, opts]);
  return { page, errors };
}

const look = (page, id, sel = '') => page.$eval(`[data-id="${id}"] ${sel}`.trim(), (e) => {
  const s = getComputedStyle(e);
  return { text: e.textContent, color: s.color, bg: s.backgroundColor, visibility: s.visibility, blink: e.classList.contains('blink') };
});

test('widgets show their machine, and the page machine replaces the layout one', { skip }, async () => {
  for (const [opts, want] of [[{}, ['11', '22']], [{ machine: 3 }, ['33', '22']]]) {
    const { page, errors } = await stagePage(opts);
    await page.evaluate(() => {
      for (const m of [1, 2, 3]) window.t.push(m, { games: m * 11, running: true, phase: 'normal' });
    });
    assert.deepEqual([(await look(page, 'games', '.tl-text')).text, (await look(page, 'two', '.tl-text')).text], want, JSON.stringify(opts));
    assert.equal(await page.evaluate(() => window.t.stage.machineOf(window.t.stage.find('two').w)), 2);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a BIG recolours text and frame, blinks, and shows widgets kept for it', { skip }, async () => {
  const { page, errors } = await stagePage({});
  await page.evaluate(() => window.t.push(1, { games: 5, running: true, phase: 'normal' }));
  assert.equal((await look(page, 'games', '.tl-text')).color, 'rgb(34, 255, 68)');
  assert.deepEqual(await look(page, 'word', '.tl-text').then((l) => [l.text, l.color]), ['normal', 'rgb(255, 255, 255)']);
  assert.equal((await look(page, 'panel')).visibility, 'hidden', 'shown only during a BIG');
  await page.evaluate(() => window.t.push(1, { games: 6, running: true, phase: 'big' }));
  assert.equal((await look(page, 'games', '.tl-text')).color, 'rgb(255, 0, 255)');
  assert.deepEqual(await look(page, 'word', '.tl-text').then((l) => [l.text, l.color]), ['BIG BONUS', 'rgb(255, 48, 48)']);
  assert.equal((await look(page, 'word')).blink, true, 'the status word blinks by default');
  const panel = await look(page, 'panel');
  assert.deepEqual([panel.visibility, panel.bg, panel.blink], ['visible', 'rgb(255, 0, 0)', true]);
  await page.evaluate(() => window.t.push(1, { games: 7, running: false, phase: 'normal' }));
  assert.deepEqual([(await look(page, 'panel')).visibility, (await look(page, 'word')).blink], ['hidden', false]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a bonus pulses a few times on opacity alone, never below 0.6, then stands still', { skip }, async () => {
  const { page, errors } = await stagePage({});
  await page.evaluate(() => window.t.push(1, { games: 5, running: true, phase: 'big' }));
  await page.waitForFunction(() => document.querySelector('[data-id="word"]').getAnimations().length > 0, null, WAIT);
  const pulses = await page.evaluate(() => document.getAnimations().map((a) => ({
    id: a.effect.target.getAttribute('data-id'),
    iterations: a.effect.getComputedTiming().iterations,
    props: [...new Set(a.effect.getKeyframes().flatMap((k) => Object.keys(k)))]
      .filter((k) => !['offset', 'computedOffset', 'easing', 'composite'].includes(k)),
    lowest: Math.min(...a.effect.getKeyframes().filter((k) => k.opacity !== undefined).map((k) => Number(k.opacity))),
  })));
  assert.deepEqual(pulses.map((a) => a.id).sort(), ['panel', 'word'], 'the blinking widgets pulse, nothing else moves');
  for (const a of pulses) {
    assert.ok(Number.isFinite(a.iterations) && a.iterations <= 3, `${a.id}: ${a.iterations} iterations`);
    assert.deepEqual(a.props, ['opacity'], `${a.id} animates opacity only`);
    assert.ok(a.lowest >= 0.6, `${a.id} dims to ${a.lowest} at most`);
  }
  // Later updates of the same bonus do not start the pulse again.
  const started = await page.evaluate(() => document.querySelector('[data-id="word"]').getAnimations()[0].startTime);
  await page.evaluate(() => window.t.push(1, { games: 6, running: true, phase: 'big' }));
  const after = await page.evaluate(() => document.querySelector('[data-id="word"]').getAnimations().map((a) => a.startTime));
  assert.deepEqual(after, [started]);
  // Played out, the word stands in its steady look with no animation left.
  await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
  assert.deepEqual(await page.evaluate(() => document.getAnimations().length), 0);
  assert.equal(await page.$eval('[data-id="word"]', (e) => getComputedStyle(e).opacity), '1');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a changed number lays out and paints inside its own widget only', { skip }, async () => {
  const { page, errors } = await stagePage({});
  await page.evaluate(() => window.t.push(1, { games: 5, running: true, phase: 'normal' }));
  await page.waitForFunction(() => document.querySelector('[data-id="games"] .tl-text').textContent.endsWith('5'), null, WAIT);
  assert.deepEqual(await page.$$eval('.stage .widget', (els) => [...new Set(els.map((e) => getComputedStyle(e).contain))]), ['strict']);
  const box = await page.$eval('[data-id="games"]', (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });
  await browser.startTracing(page, { categories: ['devtools.timeline'] });
  await page.evaluate(() => new Promise((resolve) => {
    window.t.push(1, { games: 6, running: true, phase: 'normal' });
    void document.body.offsetHeight; // the layout of this update, now
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
  const trace = JSON.parse((await browser.stopTracing()).toString());
  // Each layout of the update names its roots with their quads: every root lies in the widget.
  const roots = trace.traceEvents.filter((e) => e.name === 'Layout' && e.args && e.args.endData)
    .flatMap((e) => e.args.endData.layoutRoots || []).flatMap((r) => r.quads || []);
  assert.ok(roots.length >= 1, 'the update was laid out');
  for (const q of roots) {
    const xs = [q[0], q[2], q[4], q[6]];
    const ys = [q[1], q[3], q[5], q[7]];
    const inside = Math.min(...xs) >= box.left - 1 && Math.max(...xs) <= box.right + 1
      && Math.min(...ys) >= box.top - 1 && Math.max(...ys) <= box.bottom + 1;
    assert.ok(inside, `layout root ${JSON.stringify(q)} lies within the changed widget ${JSON.stringify(box)}`);
  }
  assert.equal(await page.$eval('[data-id="games"] .tl-text', (e) => e.textContent.endsWith('6')), true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the editor shows every widget with placeholders; the overlay waits for data', { skip }, async () => {
  const overlay = await stagePage({});
  assert.equal((await look(overlay.page, 'games', '.tl-text')).text, '', 'no data yet: nothing drawn');
  const name = await look(overlay.page, 'name');
  assert.deepEqual([name.text, name.bg], ['', 'rgba(0, 0, 0, 0)'], 'not drawn before data');
  await overlay.page.evaluate(() => window.t.push(1, { running: true }));
  assert.equal((await look(overlay.page, 'name')).visibility, 'hidden', 'no machine chosen');
  await overlay.page.close();
  const { page, errors } = await stagePage({ editor: true });
  assert.equal((await look(page, 'games', '.tl-text')).text, '0');
  assert.equal((await look(page, 'word', '.tl-text')).text, 'normal');
  for (const id of ['panel', 'name', 'cd']) assert.equal((await look(page, id)).visibility, 'visible', id);
  assert.deepEqual(await page.$$eval('[data-id="name"] span', (s) => s.map((e) => e.textContent)), ['メーカー名', '機種名']);
  assert.equal((await look(page, 'cd', '.gcd-num > div:last-child')).text, '32');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the name box stacks maker over name or puts them on one row, each fitted to the box', { skip }, async () => {
  const { page, errors } = await stagePage({});
  await page.evaluate(() => window.t.push(1, { running: true, machineName: 'とても長い機種の名前がここに入ります', makerName: 'メーカー' }));
  const boxes = await page.$$eval('[data-id="name"] span, [data-id="inline"] span', (s) => s.map((e) => {
    const r = e.getBoundingClientRect();
    return { text: e.textContent, size: parseFloat(e.style.fontSize), right: r.right, shown: getComputedStyle(e).display !== 'none' };
  }));
  const [maker, name, iMaker, iName] = boxes;
  assert.deepEqual([maker.text, name.text, iMaker.text, iName.text], ['メーカー', 'とても長い機種の名前がここに入ります', 'メーカー\u3000', 'とても長い機種の名前がここに入ります']);
  assert.ok(maker.size < 100 * 0.38 && name.size < 62, 'stacked lines within their shares');
  assert.ok(name.size < (100 - 22 - 38) * 0.86, 'the long name is shrunk to the width');
  assert.ok(iMaker.size < iName.size);
  assert.equal((await look(page, 'name')).visibility, 'visible');
  const box = await page.$eval('[data-id="inline"]', (e) => e.getBoundingClientRect().right);
  assert.ok(iName.right <= box + 1, 'the row fits the box');
  const shadow = await page.$eval('[data-id="name"] span', (e) => e.style.textShadow);
  assert.equal(shadow.split('rgb(0, 0, 0)').length - 1, 8, 'eight outline copies: ' + shadow);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the game countdown shows the remaining games with the picture of its class', { skip }, async () => {
  const { page, errors } = await stagePage({});
  const img = Array(17).fill('');
  img[2] = '/icons/cherry.svg';
  img[3] = 'http://203.0.113.9/x.png';
  for (const [trig, src] of [[2, '/icons/cherry.svg'], [3, null]]) {
    await page.evaluate(([t, pics]) => window.t.push(1, { running: true, gcdOn: true, gcdLeft: 17, gcdTrig: t }, { gcdName: 'ラッシュ', gcdGames: 100, payoutImg: pics }), [trig, img]);
    assert.equal((await look(page, 'cd', '.gcd-title')).text, 'ラッシュ');
    assert.equal((await look(page, 'cd', '.gcd-num > div:last-child')).text, '17');
    assert.equal((await look(page, 'cd', '.gcd-num > div:first-child')).text, '888', 'three unlit digits for 100 games');
    assert.equal(await page.$eval('[data-id="cd"] img', (e) => e.getAttribute('src')), src, `class ${trig}`);
  }
  await page.evaluate(() => window.t.push(1, { running: true, gcdOn: false, gcdLeft: 0 }));
  assert.equal((await look(page, 'cd')).visibility, 'hidden', 'shown while the countdown is lit');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a widget whose signature is unchanged is not touched again', { skip }, async () => {
  const { page, errors } = await stagePage({});
  const mutations = await page.evaluate(async () => {
    const stats = { games: 40, running: true, phase: 'normal', machineName: 'A', makerName: 'B', gcdOn: true, gcdLeft: 3 };
    window.t.push(1, { ...stats });
    const seen = [];
    const obs = new MutationObserver((list) => { for (const m of list) seen.push(m.target.closest('.widget').dataset.id); });
    obs.observe(document.getElementById('host'), { subtree: true, childList: true, characterData: true, attributes: true });
    window.t.push(1, { ...stats });
    await new Promise((r) => setTimeout(r, 0));
    const same = [...new Set(seen)];
    seen.length = 0;
    window.t.push(1, { ...stats, games: 41 });
    await new Promise((r) => setTimeout(r, 0));
    obs.disconnect();
    return { same, changed: [...new Set(seen)] };
  });
  assert.deepEqual(mutations, { same: [], changed: ['games'] });
  assert.deepEqual(errors, []);
  await page.close();
});

test('clock widgets follow the time, once a second', { skip }, async () => {
  const layout = {
    width: 300, height: 100, widgets: [
      { id: 'now', type: 'value', x: 0, y: 0, w: 150, h: 50, p: { field: 'clock', font: 'DSEG7' } },
      { id: 'text', type: 'label', x: 0, y: 50, w: 300, h: 50, p: { text: '{clock} 経過 {elapsed:fmt=text}' } },
    ],
  };
  const start = Date.parse('2026-12-31T09:05:30+09:00');
  const { page, errors } = await stagePage({}, layout, start);
  await page.evaluate((t) => window.t.push(1, { running: true, startedAt: t - 3590000 }), start);
  assert.equal((await look(page, 'now', '.tl-text')).text, '09:05');
  assert.equal((await look(page, 'text', '.tl-text')).text, '09:05 経過 0:59');
  await page.clock.runFor(31000);
  assert.equal((await look(page, 'now', '.tl-text')).text, '09:06');
  assert.equal((await look(page, 'text', '.tl-text')).text, '09:06 経過 1:00');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a widget that fails to draw is logged and the others still draw', { skip }, async () => {
  const { page } = await stagePage({});
  const logged = await page.evaluate(() => {
    const seen = [];
    const log = console.error;
    console.error = (...args) => { seen.push(args.map(String).join(' ')); log.apply(console, args); };
    const bad = {};
    Object.defineProperty(bad, 'games', { enumerable: true, get() { throw new Error('damaged record'); } });
    window.t.push(2, bad);
    window.t.stage.refresh(null, true);
    window.t.push(1, { games: 9, running: true, phase: 'normal' });
    console.error = log;
    return seen;
  });
  assert.equal((await look(page, 'games', '.tl-text')).text, '9');
  assert.equal(logged.length, 2, logged.join('\n'));
  assert.ok(logged.every((e) => e.includes('two') && e.includes('damaged record')), logged.join('\n'));
  await page.close();
});

test('a switched-off widget is not displayed, and a destroyed stage leaves nothing behind', { skip }, async () => {
  const layout = {
    width: 300, height: 100, widgets: [
      { id: 'on', type: 'label', x: 0, y: 0, w: 150, h: 50, z: 3, p: { text: 'on' } },
      { id: 'off', type: 'label', x: 150, y: 0, w: 150, h: 50, hidden: true, p: { text: 'off' } },
    ],
  };
  const { page, errors } = await stagePage({}, layout);
  const shown = await page.$$eval('.widget', (ws) => ws.map((w) => [w.dataset.id, getComputedStyle(w).display, w.style.zIndex]));
  assert.deepEqual(shown, [['on', 'flex', '3'], ['off', 'none', '0']]);
  const after = await page.evaluate(() => {
    window.t.stage.destroy();
    window.t.push(1, { running: true });
    return [document.querySelectorAll('.stage').length, document.getElementById('host').childElementCount];
  });
  assert.deepEqual(after, [0, 0]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a widget changed in place shows its new look once the stage is told: drawn forced, placed again or the layout set again', { skip }, async () => {
  for (const way of ['forced', 'placed', 'layout']) {
    const { page, errors } = await stagePage({});
    const seen = await page.evaluate(async (how) => {
      const { positionWidget, updateWidget } = await import('/ui/stage.js');
      const st = window.t.stage;
      const stats = { games: 40, running: true, phase: 'normal' };
      window.t.push(1, { ...stats });
      const item = st.find('games');
      // As the editor does: the widget's own properties changed in place.
      Object.assign(item.w.p, { color: '#00ff00', title: '回転', titlePos: 'top' });
      if (how === 'forced') updateWidget(item, st.source.machine(1), true);
      else if (how === 'placed') {
        positionWidget(item);
        window.t.push(1, { ...stats });
      } else st.setLayout(st.layout);
      const e = document.querySelector('[data-id="games"]');
      const title = e.querySelector('.tl-title');
      return [e.querySelector('.tl-text').textContent, getComputedStyle(e.querySelector('.tl-text')).color, title.textContent, title.style.display];
    }, way);
    assert.deepEqual(seen, ['40', 'rgb(0, 255, 0)', '回転', ''], way);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('payout rows of the same classes keep their elements and take the new numbers; other classes build them anew', { skip }, async () => {
  const layout = {
    width: 500, height: 300, widgets: [{ id: 'pay', type: 'payout', x: 0, y: 0, w: 500, h: 300, p: { hideZeroRows: true } }],
  };
  const { page, errors } = await stagePage({}, layout);
  const steps = await page.evaluate(() => {
    const st = window.t.stage;
    const table = () => [document.querySelector('[data-id="pay"] .pt-games').textContent,
      ...[...document.querySelectorAll('[data-id="pay"] tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent).join('|'))];
    const day = (games, bell, big) => ({ games, running: true, phase: 'normal', payouts: [games - bell - 9, 0, 9, 0, 0, 0, 0, 0, bell], bigCount: big, regCount: 0 });
    const out = [];
    for (const stats of [day(100, 12, 0), day(101, 13, 0), day(150, 20, 1)]) {
      const before = [...document.querySelectorAll('[data-id="pay"] tbody tr')];
      window.t.push(1, stats);
      const shown = table();
      const kept = [...document.querySelectorAll('[data-id="pay"] tbody tr')].filter((tr) => before.includes(tr)).length;
      // What a stage built afresh shows for the same record.
      st.setLayout(st.layout);
      out.push({ same: JSON.stringify(shown) === JSON.stringify(table()), kept, rows: shown.length - 1 });
    }
    return out;
  });
  assert.deepEqual(steps, [
    { same: true, kept: 0, rows: 2 },
    { same: true, kept: 2, rows: 2 },
    { same: true, kept: 0, rows: 3 },
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});
