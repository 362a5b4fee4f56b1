// Background music: a random track of the chosen folder, the next after one ends, another a
// second after a playback error, and the wait for a press when the browser refuses audio.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { BgmPlayer, MSG_BGM_NONE, MSG_BGM_OFF, MSG_BGM_WAIT, RETRY_MS } from '../../rxq7counter/web/lib/sound-bgm.js';

const notAllowed = () => Object.assign(new Error('play() failed because the user didn\'t interact'), { name: 'NotAllowedError' });

// A player stand-in: `refuse` is 'gesture' until a press, or a set of paths that fail to play.
function io({ files = ['a.mp3', 'dir/b.mp3', 'dir/c.mp3'], gesture = false, broken = [] } = {}) {
  const rec = { plays: [], stops: 0, gestures: [], timers: [] };
  let pressed = !gesture;
  let n = 0;
  return {
    rec,
    press() {
      pressed = true;
      for (const fn of rec.gestures.splice(0)) fn();
    },
    list: async () => (files instanceof Error ? Promise.reject(files) : files),
    play: async (path, vol) => {
      rec.plays.push([path, vol]);
      if (!pressed) throw notAllowed();
      if (broken.includes(path)) throw new Error('decode');
    },
    stop: () => { rec.stops++; },
    onGesture: (fn) => rec.gestures.push(fn),
    later: (fn, ms) => rec.timers.push([fn, ms]),
    random: () => (n++ % 2 ? 0.99 : 0),
  };
}
const settle = () => new Promise((r) => setImmediate(r));

test('music waits for a press when the browser refuses, then plays the same track', async () => {
  const o = io({ gesture: true });
  const bgm = new BgmPlayer(o);
  await bgm.setOn(true);
  assert.equal(bgm.status, 'wait');
  assert.equal(bgm.label(), MSG_BGM_WAIT);
  assert.equal(MSG_BGM_WAIT, '画面をクリックすると流れます');
  const first = o.rec.plays[0][0];
  o.press();
  await settle();
  assert.equal(bgm.status, 'play');
  assert.deepEqual(o.rec.plays.map((p) => p[0]), [first, first]);
  assert.equal(bgm.label(), first.split('/').pop().replace(/\.mp3$/, ''));
});

test('a press after the music was turned off plays nothing', async () => {
  const o = io({ gesture: true });
  const bgm = new BgmPlayer(o);
  await bgm.setOn(true);
  await bgm.setOn(false);
  o.press();
  await settle();
  assert.equal(o.rec.plays.length, 1);
  assert.equal(bgm.label(), MSG_BGM_OFF);
  assert.equal(o.rec.stops, 1);
});

test('the folder filter, the next track after an end, and a second\'s wait after an error', async () => {
  const o = io({ broken: ['dir/c.mp3'] });
  const bgm = new BgmPlayer(o);
  bgm.dir = 'dir';
  await bgm.setOn(true);
  assert.equal(bgm.current, 'dir/b.mp3');
  assert.equal(bgm.count, 2);
  bgm.ended();
  await settle();
  assert.equal(bgm.current, 'dir/c.mp3', 'another track than the current one');
  assert.equal(o.rec.timers.length, 1);
  assert.equal(o.rec.timers[0][1], RETRY_MS);
  o.rec.timers[0][0]();
  await settle();
  assert.equal(bgm.current, 'dir/b.mp3');
  assert.equal(bgm.status, 'play');
});

test('no files (or a failing list) says so', async () => {
  for (const files of [[], new Error('offline')]) {
    const bgm = new BgmPlayer(io({ files }));
    await bgm.setOn(true);
    assert.equal(bgm.label(), MSG_BGM_NONE);
  }
});

test('a folder change while on starts a new track; while off it only remembers', async () => {
  const o = io();
  const bgm = new BgmPlayer(o);
  await bgm.setDir('dir');
  assert.equal(o.rec.plays.length, 0);
  await bgm.setOn(true);
  await bgm.setDir('/');
  assert.equal(bgm.current, 'a.mp3');
  assert.equal(o.rec.plays.length, 2);
});
