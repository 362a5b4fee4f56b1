// One event stream per browser: the pages of a browser share the stream of one holder (the
// shared worker; where it is missing, the page elected through a Web Lock; without both, each
// page its own), counted through CDP over pages and shared workers. The real core shows twelve
// pages on one stream; the scripted stand-in makes what a core cannot on demand: a long history
// for a late page, a version change, a lost stream, a silent worker.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot, until, watch } from './browser.mjs';
import { startStandIn } from './stand-in.mjs';

// What the console says about its stream: the body's data-link ("up" after an info, "down" when
// the stream failed, with the connection chip's words).
const CONNECTED = 'up';
const LOST = 'down';
const LOST_TEXT = 'ソフト本体と通信できません';

let browser;
before(async () => {
  if (!noBrowser) browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
});

// A fresh context with its own watcher; the pages it opened are closed with it.
async function session(opts = {}) {
  const w = await watch(browser, opts);
  const context = await newContext(browser, opts);
  const pages = [];
  return {
    w,
    context,
    pages,
    async open(url) {
      const page = await newPage(context);
      pages.push(page);
      await page.goto(url);
      await page.evaluate(async () => {
        window.kvrDC = (await import('/ui/live-store.js')).DC;
      });
      return page;
    },
    async close() {
      const errors = pages.flatMap((p) => p.errors);
      await context.close().catch(() => {});
      await w.stop();
      assert.deepEqual(errors, [], 'no page errors');
      assert.deepEqual(w.workerErrors(), [], 'no worker errors');
    },
  };
}

// The store of a page (the module instance its console imported).
const store = (page, fn, arg) => page.evaluate(async ([src, a]) => {
  const { DC } = await import('/ui/live-store.js');
  return (0, eval)(src)(DC, a); // eslint-disable-line no-eval
}, [String(fn), arg]);

const waitStatus = (page, link) => page.waitForFunction(([l, lost]) => document.body.dataset.link === l
  && (l !== 'down' || document.getElementById('conn-chip').textContent === lost), [link, LOST_TEXT], { timeout: 20000 });
// Waits until fn(DC, arg) holds in the page. The predicate must be synchronous (a promise would
// count as true at once), so it reads the store that open() put on window.
const waitStore = (page, fn, arg, timeout = 20000) => page.waitForFunction(([src, a]) => {
  return !!window.kvrDC && !!(0, eval)(src)(window.kvrDC, a); // eslint-disable-line no-eval
}, [String(fn), arg], { timeout, polling: 50 });

test('twelve pages of one browser receive live data through one stream', { skip: notBuilt || noBrowser }, async () => {
  const core = await startCore();
  const s = await session();
  try {
    for (let i = 0; i < 12; i++) await s.open(core.url('/'));
    for (const page of s.pages) await waitStatus(page, CONNECTED);
    for (const page of s.pages) assert.equal(await store(page, (DC) => DC.mode), 'worker');
    // A change on the core reaches every page.
    const res = await core.post('/api/cmd', { m: 1, cmd: 'toggle' });
    assert.equal(res.status, 200, await res.text());
    for (const page of s.pages) {
      await page.waitForFunction(() => document.getElementById('sb-msg')?.textContent === 'カウント中です', null, { timeout: 20000 });
    }
    assert.equal(s.w.streams(), 1, 'one /api/events for twelve pages');
    assert.equal(new Set(s.w.workers()).size, 1, 'one shared worker');
    // Pages and the worker ran as in an old browser: the deny-listed interfaces were gone.
    assert.deepEqual(await s.w.inWorkers('typeof [].toSorted + typeof Object.groupBy'), ['undefinedundefined']);
    assert.equal(await s.pages[0].evaluate(() => typeof [].toSorted + typeof Promise.withResolvers), 'undefinedundefined');
    await shot(s.pages[11], 'live-twelfth-page');
  } finally {
    await core.stop();
    await s.close();
  }
});

test('when the core goes away every page of the browser says so', { skip: notBuilt || noBrowser }, async () => {
  const core = await startCore();
  const s = await session();
  try {
    for (let i = 0; i < 3; i++) await s.open(core.url('/'));
    for (const page of s.pages) await waitStatus(page, CONNECTED);
    // The console's layout has finished loading its style sheets and pictures, so what fails after
    // the stop is the stream alone.
    for (const page of s.pages) {
      await page.waitForFunction(() => !!document.getElementById('display').dataset.layout
        && [...document.querySelectorAll('link[rel=stylesheet]')].every((l) => !!l.sheet)
        && [...document.images].every((i) => i.complete), null, { timeout: 20000 });
    }
    await core.stop();
    for (const page of s.pages) await waitStatus(page, LOST);
  } finally {
    await core.stop();
    await s.close();
  }
});

test('a page that joins late shows the whole history, then the same updates', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  const s = await session();
  try {
    const first = await s.open(si.url('/'));
    await waitStatus(first, CONNECTED);
    si.step(1, 600); // twelve bonuses
    await waitStore(first, (DC) => DC.M(1).points.length === 600);
    const late = await s.open(si.url('/'));
    await waitStatus(late, CONNECTED);
    const seen = await store(late, (DC) => ({ pts: DC.M(1).points.length, hist: DC.M(1).history.length }));
    assert.deepEqual(seen, { pts: 600, hist: 12 }, 'the snapshot carries everything so far');
    await late.evaluate(async () => {
      const { DC } = await import('/ui/live-store.js');
      window.alarms = [];
      DC.onAlarm((a) => window.alarms.push(a.ev.text));
    });
    si.step(1, 50);
    si.alarm(1, 'BIG');
    const want = si.state(1);
    for (const page of [first, late]) {
      await waitStore(page, (DC, n) => DC.M(1).points.length === n, want.points.length);
      const got = await store(page, (DC) => ({ history: DC.M(1).history, points: DC.M(1).points, stats: DC.M(1).stats }));
      assert.deepEqual(got, { history: want.history, points: want.points, stats: want.stats });
    }
    await late.waitForFunction(() => window.alarms.length === 1);
    assert.deepEqual(await late.evaluate(() => window.alarms), ['BIG'], 'alarms only from after the join');
    assert.equal(si.opened, 1, 'the late page shares the stream');
    assert.equal(s.w.streams(), 1);
  } finally {
    await si.close();
    await s.close();
  }
});

test('data listeners run once per animation frame with the machines that changed', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  const s = await session();
  try {
    const page = await s.open(si.url('/'));
    await waitStatus(page, CONNECTED);
    // The first burst delivered: only the steps below are counted.
    await waitStore(page, (DC) => DC.M(4).epoch !== -1 && !DC.pending);
    await page.evaluate(async () => {
      const { DC } = await import('/ui/live-store.js');
      window.calls = [];
      // Within one frame document.timeline.currentTime stands still: two calls in one frame
      // would share it.
      DC.onData((ms) => window.calls.push({ ms, frame: document.timeline.currentTime }));
    });
    for (let i = 0; i < 20; i++) {
      si.step(2, 1);
      si.step(1, 1);
    }
    // Merged, and delivered: nothing waits for a frame any more.
    await waitStore(page, (DC) => DC.M(1).points.length === 20 && DC.M(2).points.length === 20 && !DC.pending);
    const calls = await page.evaluate(() => window.calls);
    // Never more calls than messages; how many share a frame depends on how busy the machine is.
    assert.ok(calls.length >= 1 && calls.length <= 40, `${calls.length} calls for 40 messages`);
    assert.equal(new Set(calls.map((c) => c.frame)).size, calls.length, 'one call per frame');
    for (const c of calls) assert.ok(c.ms.length >= 1 && c.ms.every((m, j) => (m === 1 || m === 2) && (j === 0 || c.ms[j - 1] < m)), JSON.stringify(c.ms));
    assert.deepEqual([...new Set(calls.flatMap((c) => c.ms))].sort(), [1, 2]);
  } finally {
    await si.close();
    await s.close();
  }
});

test('pages say goodbye when they go: the worker forgets them at once and ends the stream with the last', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  const s = await session();
  try {
    for (let i = 0; i < 3; i++) await s.open(si.url('/'));
    for (const page of s.pages) await waitStatus(page, CONNECTED);
    const peers = async () => (await s.w.inWorkers('kvrHub.peers.size'))[0];
    assert.equal(await peers(), 3);
    await s.pages[0].close();
    await until(async () => (await peers()) === 2, 'a closed page to leave');
    await s.pages[1].goto(si.url('/fonts/OFL.txt'));
    await until(async () => (await peers()) === 1, 'a page that navigated away to leave');
    assert.equal(si.open(), 1);
    await s.pages[2].goto(si.url('/fonts/OFL.txt'));
    await until(() => si.open() === 0, 'the stream to end with the last page');
  } finally {
    await si.close();
    await s.close();
  }
});

test('a version change reloads every page, which then share a stream of the new version', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  const s = await session();
  try {
    for (let i = 0; i < 3; i++) await s.open(si.url('/'));
    for (const page of s.pages) await waitStatus(page, CONNECTED);
    for (const page of s.pages) await page.evaluate(() => { window.beforeUpgrade = true; });
    const reloaded = s.pages.map((p) => p.waitForEvent('load', { timeout: 20000 }));
    si.setInfo({ version: '2.0.52' });
    await Promise.all(reloaded);
    for (const page of s.pages) {
      await waitStatus(page, CONNECTED);
      assert.equal(await page.evaluate(() => window.beforeUpgrade), undefined, 'the page was loaded again');
      assert.equal(await store(page, (DC) => DC.info.version), '2.0.52');
    }
    assert.equal(s.w.streams(), 2, 'one stream before and one after the upgrade');
    await until(() => si.open() === 1, 'the old worker to end its stream');
    assert.deepEqual(new Set(s.w.workers()).size, 1, 'one worker script');
  } finally {
    await si.close();
    await s.close();
  }
});

test('a lost stream gives info null on every page; the pages come back when the core does', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  const s = await session();
  try {
    for (let i = 0; i < 3; i++) await s.open(si.url('/'));
    for (const page of s.pages) await waitStatus(page, CONNECTED);
    si.refuse = true; // the browser's reconnections are refused: the stream ends closed
    si.drop();
    for (const page of s.pages) await waitStatus(page, LOST);
    const late = await s.open(si.url('/'));
    await waitStatus(late, LOST);
    await shot(late, 'live-lost');
    await until(() => si.refused >= 1, 'the browser to try again and be refused');
    si.refuse = false; // the holder reopens the stream that ended closed, after its wait
    for (const page of s.pages) await waitStatus(page, CONNECTED);
    assert.equal(si.open(), 1, 'still one stream');
  } finally {
    await si.close();
    await s.close();
  }
});

// The fallbacks: which mode each page ends in, and how many streams the browser opens.
const FALLBACKS = [
  { name: 'without SharedWorker one page holds the stream through a Web Lock', without: ['SharedWorker'], modes: ['leader', 'follower', 'follower'], streams: 1 },
  { name: 'without SharedWorker and Web Locks each page opens its own stream', without: ['SharedWorker', 'locks'], modes: ['own', 'own', 'own'], streams: 3 },
];
for (const f of FALLBACKS) {
  test(f.name, { skip: noBrowser }, async () => {
    const si = await startStandIn();
    const s = await session({ without: f.without });
    try {
      const first = await s.open(si.url('/'));
      await waitStatus(first, CONNECTED);
      si.step(1, 120);
      await waitStore(first, (DC) => DC.M(1).points.length === 120);
      for (let i = 0; i < 2; i++) await s.open(si.url('/'));
      for (const page of s.pages) {
        await waitStatus(page, CONNECTED);
        await waitStore(page, (DC) => DC.M(1).points.length === 120);
      }
      assert.deepEqual(await Promise.all(s.pages.map((p) => store(p, (DC) => DC.mode))), f.modes);
      si.step(1, 30);
      for (const page of s.pages) await waitStore(page, (DC) => DC.M(1).points.length === 150 && DC.M(1).history.length === 3);
      assert.equal(s.w.streams(), f.streams);
      if (f.modes[0] === 'leader') {
        // The holder goes away: another page is elected and opens the stream again.
        await s.pages.shift().close();
        const leaders = async () => (await Promise.all(s.pages.map((p) => store(p, (DC) => DC.mode)))).filter((m) => m === 'leader').length;
        await until(async () => (await leaders()) === 1, 'one new holder');
        si.step(1, 10);
        for (const page of s.pages) await waitStore(page, (DC) => DC.M(1).points.length === 160);
        await until(() => si.open() === 1, 'the new holder to have the only stream');
        assert.equal(s.w.streams(), 2);
      }
    } finally {
      await si.close();
      await s.close();
    }
  });
}

test('a page whose worker stays silent for 3 s falls back to the Web Lock', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  si.silentWorker = true;
  const s = await session();
  try {
    const page = await s.open(si.url('/'));
    await waitStatus(page, CONNECTED);
    assert.equal(await store(page, (DC) => DC.mode), 'leader');
    assert.equal(si.opened, 1);
  } finally {
    await si.close();
    await s.close();
  }
});
