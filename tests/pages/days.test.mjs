// Known days of play (tests/fixtures/days), counted by the core's engine, loaded into a running
// core with /api/load and received as a page receives them: the page-side derived values agree
// with the engine's own and every catalogue field formats.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { DAYS, dayMachineFile } from '../fixtures/days/days.mjs';
import { FIELDS, fmtField } from '../../rxq7counter/web/lib/fields.js';
import { graphWalk } from '../../rxq7counter/web/lib/graph-walk.js';
import { LiveStore } from '../../rxq7counter/web/lib/live.js';
import { REPLAY, notBuilt, startCore } from './core.mjs';

let core;
const counted = new Map();
before(async () => {
  if (notBuilt) return;
  core = await startCore();
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  for (const games of DAYS) {
    const day = dayMachineFile(games, { replay: REPLAY });
    counted.set(games, day.stats);
    writeFileSync(join(core.dir, 'saves', `day-${games}.json`), JSON.stringify(day.file));
  }
  const inBig = dayMachineFile(3000, { replay: REPLAY, endInBig: true });
  counted.set('inBig', inBig.stats);
  writeFileSync(join(core.dir, 'saves', 'day-3000-in-big.json'), JSON.stringify(inBig.file));
});
after(async () => { if (core) await core.stop(); });

// Loads a day into machine m and returns the machine record as the live store holds it.
async function load(games, m, name = 'day-' + games) {
  const res = await core.post(`/api/load?m=${m}&name=${encodeURIComponent(name)}`);
  assert.equal(res.status, 200, await res.clone().text());
  // The load keeps what it replaces as an automatic snapshot and names it.
  const answer = await res.json();
  assert.equal(answer.loaded, name);
  assert.match(answer.snapshot, new RegExp(`^自動_${m}台目_\\d{8}_\\d{6}`));
  const store = new LiveStore({ schedule: (fn) => fn() });
  for (const msg of await core.firstBurst()) if (msg.event === 'data') store.handleData(msg.data);
  return store.M(m);
}

test('the days hold what they are made for', { skip: notBuilt }, () => {
  for (const games of DAYS) {
    const s = counted.get(games);
    assert.equal(s.games, games);
    assert.ok(s.bigCount > 0 && s.regCount > 0, `${games}: bonuses`);
    assert.ok(s.maxChain >= 2, `${games}: a chain`);
    assert.ok(s.ctCount > 0, `${games}: an AT period`);
  }
});

test('a loaded day reaches the page whole, and the page agrees with the engine', { skip: notBuilt }, async () => {
  for (const [i, games] of DAYS.entries()) {
    const m = i + 1;
    const rec = await load(games, m);
    const s = counted.get(games);
    assert.equal(rec.stats.games, games);
    assert.ok(rec.points.length >= games, `${games}: points`);
    // The engine's chain difference and hamari against the page's.
    assert.equal(Number(fmtField('renDiff', rec, { sign: '0' })), s.renDiff, `${games}: chain difference`);
    assert.equal(rec.stats.renDiff, s.renDiff, `${games}: the loaded core counts the same`);
    // The graph extremes bracket the current difference; the worst drawdown is a real fall.
    const w = graphWalk(rec);
    assert.ok(w.min <= Math.min(0, rec.stats.diff) && w.max >= Math.max(0, rec.stats.diff), `${games}: extremes`);
    assert.equal(w.starts.length, rec.history.filter((e) => e.type !== 'CT').length, `${games}: one start per bonus`);
    assert.ok(w.maxDrop > 0, `${games}: drawdown`);
    for (const key of Object.keys(FIELDS)) {
      const text = fmtField(key, rec, { tenjo: 999, now: Date.now() });
      assert.equal(typeof text, 'string', key);
      assert.doesNotMatch(text, /NaN|undefined|Infinity/, `${games}: ${key} = ${text}`);
    }
    assert.equal(fmtField('games', rec, { thousands: true }), games.toLocaleString('en-US'));
    assert.equal(fmtField('phase', rec), rec.stats.running ? '通常' : '停止中');
  }
});

test('a day that stops inside a running BIG: the chain difference counts the running bonus', { skip: notBuilt }, async () => {
  const s = counted.get('inBig');
  assert.equal(s.phase, 'big');
  const rec = await load(3000, 4, 'day-3000-in-big');
  assert.equal(rec.stats.phase, 'big');
  assert.equal(Number(fmtField('renDiff', rec, { sign: '0' })), s.renDiff);
  assert.equal(fmtField('phase', rec), 'BIG中');
  assert.equal(fmtField('tenjoG', rec, { tenjo: 999 }), '0', 'a running BIG resets the ceiling');
  assert.ok(rec.stats.bonusGain > 0);
});
