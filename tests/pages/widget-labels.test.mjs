// The editor's layer-list labels.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { layerLabel } from '../../rxq7counter/web/lib/widget-labels.js';

test('layer labels tell the widgets apart', () => {
  const cases = [
    [{ type: 'value', p: { field: 'bbProb' } }, 'BIG確率'],
    [{ type: 'value', p: { field: 'nope' } }, '数値・項目'],
    [{ type: 'label', p: { text: '一行目\n二行目' } }, '一行目 二行目'],
    [{ type: 'label', p: { text: 'abcdefghijklmnopqrstuvwxyz' } }, 'abcdefghijklmnopqrstuvwx'],
    [{ type: 'label', p: { text: ' \n ' } }, '(空)'],
    [{ type: 'label', p: { text: 5 } }, '(空)'],
    [{ type: 'label' }, 'BIG {bigCount}回  1/{bbPr'],
    [{ type: 'graph', p: { mode: 'ctDist' } }, 'AT分布'],
    [{ type: 'status' }, '状態表示'],
    [{ type: 'tenjo', p: { tenjo: '999' } }, '天井 999G'],
    [{ type: 'tenjo' }, '天井 0G'],
    [{ type: 'image', p: { src: '/img/a/b/cherry.png' } }, 'cherry.png'],
    [{ type: 'image' }, 'medals.svg'],
    [{ type: 'image', p: { src: 7 } }, '画像'],
    [{ type: 'meter', m: 3 }, 'レベルメーター [3台目]'],
    [{ type: 'box', m: 0 }, '枠・パネル'],
  ];
  for (const [w, want] of cases) assert.equal(layerLabel(w, 'AT'), want, JSON.stringify(w));
});
