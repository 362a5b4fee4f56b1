// Replays an event stream captured from the real core (tests/pages/fixtures/capture-stream):
// the messages one client received through a demo run must add up to exactly the state a fresh
// client receives in its first burst afterwards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

import { LiveStore, MACHINES } from '../../rxq7counter/web/lib/live.js';
import { parseSSE } from './sse.mjs';

const fixture = (name) =>
  parseSSE(gunzipSync(readFileSync(new URL(`./fixtures/${name}`, import.meta.url))).toString('utf8'));

function replay(messages) {
  const store = new LiveStore({ schedule: (fn) => fn() });
  const counts = { full: 0, partial: 0, alarm: 0, info: 0 };
  const alarmSeqs = [];
  store.onAlarm((a) => alarmSeqs.push(a.seq));
  for (const { event, data } of messages) {
    if (event === 'data') {
      assert.notEqual(store.handleData(data), 0, 'every data message names a machine');
      counts[JSON.parse(data).full ? 'full' : 'partial']++;
    } else if (event === 'alarm') {
      store.handleAlarm(data);
      counts.alarm++;
    } else if (event === 'info') {
      assert.equal(store.handleInfo(data), false, 'one core version throughout');
      counts.info++;
    }
  }
  return { store, counts, alarmSeqs };
}

test('a captured demo run adds up to the state of a fresh client', () => {
  const run = replay(fixture('stream-run.txt.gz'));
  const fresh = replay(fixture('stream-final.txt.gz'));
  // The capture exercised what it is meant to: many partial messages, a reset, alarms.
  assert.ok(run.counts.partial > 100, `partial messages: ${run.counts.partial}`);
  assert.ok(run.counts.full > 4, 'the reset of machine 1 sent a full message');
  assert.ok(run.counts.alarm > 0);
  assert.deepEqual(run.alarmSeqs, [...run.alarmSeqs].sort((a, b) => a - b), 'alarms in sequence');
  assert.equal(fresh.counts.full, 4);
  assert.equal(fresh.counts.partial, 0);

  for (const m of MACHINES) {
    const got = run.store.M(m);
    const want = fresh.store.M(m);
    for (const key of ['epoch', 'history', 'points', 'carry', 'carryCycle', 'carryTenjo', 'settings', 'stats', 'conn']) {
      assert.deepEqual(got[key], want[key], `machine ${m}: ${key}`);
    }
  }
  const m1 = run.store.M(1);
  assert.ok(m1.points.length > 50 && m1.epoch > 1, 'machine 1 counted after its reset');
  assert.ok(run.store.M(2).history.length > 0, 'machine 2 has bonuses');
});
