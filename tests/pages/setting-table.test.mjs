// The setting table's page logic: the widget's rows from a record's estimate, a pasted row of
// denominators, and the table the settings dialog saves (or the reason it refuses).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { settingBars } from '../../rxq7counter/web/lib/setting-bars.js';
import {
  estimateLines, gridOf, MSG_TABLE_NAMES, MSG_TABLE_TWICE, MSG_TABLE_X, pastedDenominators, pasteRow, tableOfGrid,
} from '../../rxq7counter/web/lib/console-setting-table.js';

const REC = { stats: { settingEst: { names: ['1', '2'], post: [0.64, 0.36], best: 0, expected: 1.36 } } };

test('the widget shows each setting with its percentage, the most likely marked', () => {
  const bars = settingBars(REC, { title: '設定', bestMark: '★', decimals: 1, expectedLabel: '期待', showExpected: true }, false);
  assert.deepEqual(bars.rows.map((r) => [r.name, r.text, r.best, r.mark, r.frac]), [['1', '64.0%', true, '★', 0.64], ['2', '36.0%', false, '', 0.36]]);
  assert.equal(bars.expected, '期待 1.36');
  assert.equal(settingBars(REC, { showExpected: false }, false).expected, '');
  // Without a table nothing is shown, the editor shows a sample; a damaged estimate counts as none.
  assert.deepEqual(settingBars({ stats: {} }, {}, false).rows, []);
  assert.equal(settingBars({ stats: {} }, {}, true).rows.length, 6);
  assert.equal(settingBars({ stats: { settingEst: { names: ['1', '2'], post: [1] } } }, {}, false).empty, true);
  assert.deepEqual(estimateLines(REC), ['★設定1  64.0%', '　設定2  36.0%', '期待設定  1.36']);
});

test('a pasted row of denominators fills the cells from the one pasted into', () => {
  const cases = [
    ['1/287.4 1/273.1\t1/266.4', [287.4, 273.1, 266.4]],
    ['287.4, 273.1、266.4', [287.4, 273.1, 266.4]],
    ['1／255.0\n1／240.9', [255, 240.9]],
    ['287.4 abc', [287.4, NaN]],
  ];
  for (const [text, want] of cases) assert.deepEqual(pastedDenominators(text), want, text);
  const grid = gridOf({ names: ['1', '2', '3', '4'], rows: [{ what: 'big', x: [300, 290, 280, 270] }] });
  assert.equal(pasteRow(grid, 0, 0, '250'), false);  // one number: the cell keeps what was typed
  assert.equal(pasteRow(grid, 0, 1, '1/260 1/250 1/240 1/230'), true);
  assert.deepEqual(grid.rows[0].x, ['300', '260', '250', '240']);
});

test('the dialog saves the grid as a table, {} for none, and refuses a broken one', () => {
  const grid = gridOf({ names: ['1', '6'], rows: [{ what: 'big', x: [280, 240.9] }, { what: 'class:6', x: [10.9, 9.6] }], prior: [1, 2] });
  assert.deepEqual(tableOfGrid(grid).table, { names: ['1', '6'], rows: [{ what: 'big', x: [280, 240.9] }, { what: 'class:6', x: [10.9, 9.6] }], prior: [1, 2] });
  assert.deepEqual(tableOfGrid({ names: [], rows: [] }), { table: {} });
  const refused = [
    [{ names: ['1', '6'], rows: [{ what: 'big', x: ['1', '240'] }] }, MSG_TABLE_X],
    [{ names: ['1', '6'], rows: [{ what: 'big', x: ['abc', '240'] }] }, MSG_TABLE_X],
    [{ names: ['1', '6'], rows: [{ what: 'big', x: ['280'] }] }, MSG_TABLE_X],
    [{ names: ['1', ''], rows: [{ what: 'big', x: ['280', '240'] }] }, MSG_TABLE_NAMES],
    [{ names: ['1'], rows: [{ what: 'big', x: ['280'] }] }, MSG_TABLE_NAMES],
    [{ names: ['1', '6'], rows: [{ what: 'reg', x: ['2', '3'] }, { what: 'reg', x: ['2', '3'] }] }, MSG_TABLE_TWICE],
  ];
  for (const [g, msg] of refused) assert.equal(tableOfGrid(g).error, msg, JSON.stringify(g));
});

test('the connection form carries the demo\'s setting only when one is chosen', async () => {
  const { connForm, connRecord } = await import('../../rxq7counter/web/lib/console-comm.js');
  const info = (demoSetting) => ({ conns: [{ m: 1, cfg: { port: '', auto: true, demo: true, demoSpeed: 10, demoSetting } }] });
  assert.equal(connForm(info(6), 1).demoSetting, 6);
  assert.equal(connRecord(connForm(info(6), 1)).demoSetting, 6);
  for (const v of [0, 7, '6', undefined]) {
    assert.equal('demoSetting' in connForm(info(v), 1), false, String(v));
    assert.equal('demoSetting' in connRecord(connForm(info(v), 1)), false, String(v));
  }
});

test('applying a preset names a setting table that comes or goes', async () => {
  const { applyChanges, changeText } = await import('../../rxq7counter/web/lib/console-preset-apply.js');
  const table = { names: ['1', '2', '6'], rows: [{ what: 'big', x: [280, 260, 240] }, { what: 'reg', x: [400, 330, 250] }] };
  const lines = (cur, set) => applyChanges({ name: 'a', machineName: 'a', makerName: '', ...cur }, { name: 'a', settings: set })
    .changes.map(changeText).filter((t) => t.startsWith('設定判別表'));
  assert.deepEqual(lines({}, { settingTable: table }), ['設定判別表：（なし） → 1・2・6（2行）']);
  assert.deepEqual(lines({ settingTable: table }, {}), ['設定判別表：1・2・6（2行） → （なし）']);
  assert.deepEqual(lines({ settingTable: table }, { settingTable: table }), []);
  assert.deepEqual(lines({}, {}), []);
});
