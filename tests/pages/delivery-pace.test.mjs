// The pace of a page's deliveries: a change waits a short hold for the ones that follow it, at
// most one delivery per gap while messages keep coming, nothing lost.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { LiveStore } from '../../rxq7counter/web/lib/live.js';
import { pacedFrames } from '../../rxq7counter/web/lib/delivery-pace.js';

// A page's clock: timers and 16 ms animation frames on a virtual time line.
function virtualPage() {
  let now = 0;
  const queue = []; // { at, fn }
  const page = {
    now: () => now,
    timers: 0,
    frames: 0,
    frame(fn) {
      page.frames++;
      queue.push({ at: Math.floor(now / 16) * 16 + 16, fn });
    },
    setTimer(fn, ms) {
      page.timers++;
      queue.push({ at: now + ms, fn });
    },
    // Runs everything due up to `t`, in time order.
    runTo(t) {
      for (;;) {
        queue.sort((a, b) => a.at - b.at);
        if (!queue.length || queue[0].at > t) break;
        const e = queue.shift();
        now = e.at;
        e.fn();
      }
      now = t;
    },
  };
  return page;
}

const cases = [
  // [what, message times (ms), delivery times, timers]
  ['one change waits the hold for what follows it, then is drawn in the next frame', [1000], [1136], 1],
  ['a bet that comes as two messages 80 ms apart is drawn once', [1000, 1080], [1136], 1],
  ['changes a gap apart are each drawn after the hold', [0, 300, 600], [128, 432, 736], 3],
  ['a payout (a medal every 80 ms) is drawn once per gap', [0, 80, 160, 240, 320, 400, 480, 560],
    [128, 336, 544, 752], 4],
];

for (const [what, sent, want, timers] of cases) {
  test(`deliveries: ${what}`, () => {
    const page = virtualPage();
    const store = new LiveStore({ schedule: pacedFrames(page) });
    const got = [];
    const games = [];
    store.onData(() => {
      got.push(page.now());
      games.push(store.M(1).stats.games);
    });
    sent.forEach((t, i) => {
      page.runTo(t);
      store.handleData({ m: 1, epoch: 1, full: i === 0, stats: { games: i + 1 }, history: [], points: [] });
    });
    page.runTo(10000);
    assert.deepEqual(got, want, what);
    assert.equal(page.timers, timers, 'timers asked for');
    assert.equal(games[games.length - 1], sent.length, 'the last delivery shows the last message');
  });
}
