// The connection dialog's port rules: the platform's words, the typed paths kept in the browser,
// and what "保存して接続" stores and connects.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  portPlatform, PORT_WORDS, rememberPort, savePlan, TYPED_PORTS_MAX, typedPorts, withTypedPorts,
} from '../../rxq7counter/web/lib/comm-ports.js';
import { portOptions } from '../../rxq7counter/web/lib/console-comm.js';

test('each platform names its own ports', () => {
  const cases = [
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120', 'win', 'COMポート'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Chrome/120', 'mac', '/dev/cu.'],
    ['Mozilla/5.0 (X11; Linux x86_64) Chrome/120', 'linux', '/dev/serial/by-id/'],
    [undefined, 'linux', '/dev/serial/by-id/'],
  ];
  for (const [ua, platform, word] of cases) {
    assert.equal(portPlatform(ua), platform, String(ua));
    const w = PORT_WORDS[platform];
    assert.ok((w.label + w.note).includes(word), platform);
  }
});

test('typed paths are kept newest first, without blanks or doubles, and join the port list', () => {
  assert.deepEqual(typedPorts('["/tmp/a/rxq7", " ", 3, "/tmp/a/rxq7", "/dev/ttyUSB9"]'), ['/tmp/a/rxq7', '/dev/ttyUSB9']);
  assert.deepEqual(typedPorts('{broken'), []);
  let list = [];
  for (let i = 0; i < TYPED_PORTS_MAX + 2; i++) list = rememberPort(list, '/p' + i);
  assert.equal(list.length, TYPED_PORTS_MAX);
  assert.equal(list[0], '/p' + (TYPED_PORTS_MAX + 1));
  assert.deepEqual(rememberPort(['/a', '/b'], ' /b '), ['/b', '/a']);

  // The configured path is a typed link the core does not list: typed, not "missing".
  const opts = withTypedPorts(portOptions([{ name: '/dev/ttyUSB0', desc: '' }], '/tmp/e/rxq7'), ['/tmp/e/rxq7', '/dev/ttyUSB0']);
  assert.deepEqual(opts.map((o) => o.label), ['（選んでください）', '/dev/ttyUSB0', '/tmp/e/rxq7（入力したパス）']);
});

test('saving stores every edited machine, the current one last, and connects the changed ones', () => {
  const info = {
    conns: [
      { m: 1, cfg: { port: '/dev/a', auto: true, demo: false, demoSpeed: 1, ble: false } },
      { m: 2, cfg: { port: '', auto: false, demo: false, demoSpeed: 1, ble: false } },
      { m: 3, cfg: { port: '/dev/c', auto: true, demo: false, demoSpeed: 1, ble: false } },
    ],
  };
  const form = (port, more = {}) => ({ method: 'com', port, auto: true, demo: false, demoSpeed: 1, ...more });
  const forms = new Map([[1, form('/dev/a')], [2, form('', { method: 'ble', auto: false })], [3, form('/dev/x')]]);
  const plan = savePlan(forms, 1, info, true);
  assert.deepEqual(plan.map((p) => [p.m, p.reconnect]), [[2, true], [3, true], [1, true]]);
  assert.equal(plan[0].conn.ble, true);
  assert.deepEqual(savePlan(forms, 1, info, false).map((p) => p.reconnect), [false, false, false]);
  // An unchanged other machine is stored but left as it runs.
  const calm = savePlan(new Map([[1, form('/dev/b')], [3, form('/dev/c')]]), 1, info, true);
  assert.deepEqual(calm.map((p) => [p.m, p.reconnect]), [[3, false], [1, true]]);
});
