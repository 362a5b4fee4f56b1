// The OBS control dialog's rules: rows as the core takes them, what a row still needs, the body
// the dialog stores (the password only when typed), the status line.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { actionBody, configBody, rowProblem, statusLine } from '../../rxq7counter/web/lib/console-obs-control.js';

test('a row is stored with known names only and without the fields its kind does not use', () => {
  const cases = [
    [{ on: 'bigStart', m: 1, do: 'scene', scene: ' BIG ', source: 'x' }, { on: 'bigStart', m: 1, do: 'scene', scene: 'BIG', source: '' }],
    [{ on: 'bonusEnd', m: 0, do: 'replay', scene: 'BIG', source: 'x' }, { on: 'bonusEnd', m: 0, do: 'replay', scene: '', source: '' }],
    [{ on: 'countStop', m: 2, do: 'hide', scene: 'S', source: 'cam' }, { on: 'countStop', m: 2, do: 'hide', scene: 'S', source: 'cam' }],
    [{ on: 'nope', m: 9, do: 'record', scene: 3 }, { on: 'bigStart', m: 0, do: 'scene', scene: '', source: '' }],
  ];
  for (const [row, want] of cases) assert.deepEqual(actionBody(row), want, JSON.stringify(row));
  assert.equal(rowProblem({ do: 'show', scene: 'S', source: '' }), 'ソース名を入れてください');
  assert.equal(rowProblem({ do: 'scene', scene: '' }), 'シーン名を入れてください');
  assert.equal(rowProblem({ do: 'replay' }), '');
});

test('the stored body carries the password only when one is typed, or its removal', () => {
  const base = { enabled: true, url: '', actions: [] };
  assert.equal('password' in configBody({ ...base, password: '' }), false);
  assert.equal(configBody({ ...base, password: 'pw' }).password, 'pw');
  assert.equal(configBody({ ...base, password: 'pw', clearPassword: true }).password, '');
  assert.equal(configBody(base).url, 'ws://127.0.0.1:4455');
});

test('the status line names the version when connected and the reason when not', () => {
  assert.deepEqual(statusLine({ connected: true, obsVersion: '30.0.2' }, true), { text: '接続しています（OBS 30.0.2）', style: 'ok' });
  assert.deepEqual(statusLine({ connected: false, error: 'OBS のパスワードが違います' }, true),
    { text: '未接続：OBS のパスワードが違います', style: 'err' });
  assert.equal(statusLine({ connected: true }, false).style, '');
});
