// Layout names and the layout operations' documents: a copy's and an export's name, import
// reading, new layouts, typed canvas settings and the preview window. (The stored name is the
// core's: tests/browser/editor-props.test.mjs saves a name the core's rule changes.)
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { canvasSide, gridValue, newLayoutDoc, previewSize } from '../../rxq7counter/web/lib/editor-layout-ops.js';
import { copyName, exportFileName, readImport } from '../../rxq7counter/web/lib/editor-names.js';

test('a copy is offered with "_コピー", and a layout exports to its name with ".json"', () => {
  assert.equal(copyName('下部'), '下部_コピー');
  assert.equal(exportFileName('下部'), '下部.json');
});

test('an import is a layout object with widgets; its name comes from the document, else the file', () => {
  const ok = readImport('{"name":" mine ","widgets":[]}', 'x.json');
  assert.equal(ok.name, 'mine');
  assert.deepEqual(ok.doc.widgets, []);
  assert.equal(readImport('{"widgets":[{"type":"value"}]}', 'dir/other.JSON').name, 'other');
  for (const text of ['[]', '{"widgets":{}}', 'null', '"x"', '{"name":"a"}']) {
    assert.deepEqual(readImport(text, 'a.json'), { error: 'レイアウトのJSONではありません' }, text);
  }
  const bad = readImport('{"widgets": [', 'a.json');
  assert.ok(bad.error && bad.error !== 'レイアウトのJSONではありません', 'the parser says what is wrong');
});

test('a new layout is empty with the chosen size and background, or a copy of the current one', () => {
  assert.deepEqual(newLayoutDoc({ name: 'n', width: 1080, height: 1920, transparent: false, copy: false }, null), {
    version: 1, name: 'n', width: 1080, height: 1920, bg: '#202020', machine: 1, grid: 10, widgets: [],
  });
  assert.equal(newLayoutDoc({ name: 'n', width: 1, height: 1, transparent: true }).bg, 'transparent');
  const cur = { name: 'old', width: 800, height: 600, widgets: [{ id: 'a', p: { x: 1 } }] };
  const copy = newLayoutDoc({ name: 'n', copy: true }, cur);
  assert.equal(copy.name, 'n');
  assert.equal(copy.width, 800);
  copy.widgets[0].p.x = 2;
  assert.equal(cur.widgets[0].p.x, 1, 'a deep copy');
});

test('typed canvas sides, grid spacing and the preview window size', () => {
  assert.deepEqual(['5', '1280.4', '', 'x'].map((t) => canvasSide(t, 99)), [16, 1280, 16, 99]);
  assert.deepEqual(['-4', '7.6', 'x'].map(gridValue), [0, 8, 0]);
  assert.deepEqual(previewSize({ width: 1920, height: 1080 }, 1280, 1000), { width: 1280, height: 1000 });
  assert.deepEqual(previewSize({ width: 420, height: 1080 }, 1920, 1040), { width: 420, height: 1040 });
});
