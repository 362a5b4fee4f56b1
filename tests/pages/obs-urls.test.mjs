// The addresses for streaming software that the console and the editor list.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { obsUrls, viewUrl, widgetUrl } from '../../rxq7counter/web/lib/obs-urls.js';
import { layerLabel, widgetHint } from '../../rxq7counter/web/lib/widget-labels.js';

const O = 'http://127.0.0.1:8765';

test('every query value is URL-encoded; a machine is added only when chosen', () => {
  const cases = [
    [viewUrl(O, 'OBS_下部バー'), O + '/view?layout=OBS_%E4%B8%8B%E9%83%A8%E3%83%90%E3%83%BC'],
    [viewUrl(O + '/', 'a&b=c#d', 2), O + '/view?layout=a%26b%3Dc%23d&m=2'],
    [viewUrl(O, 'x', 0), O + '/view?layout=x'],
    [viewUrl(O, 'x', 5), O + '/view?layout=x'],
    [viewUrl(O, 'x', '2'), O + '/view?layout=x'],
    [widgetUrl(O, 'a b', 'w?1&x', 4), O + '/widget?layout=a%20b&id=w%3F1%26x&m=4'],
    [widgetUrl(O, 'a', 'w1'), O + '/widget?layout=a&id=w1'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('hints tell widgets of one type apart', () => {
  assert.equal(widgetHint({ type: 'value', p: { field: 'diff' } }), '差枚 (OUT-IN)');
  assert.equal(widgetHint({ type: 'value' }), 'GAME COUNT (ボーナス後G)');
  assert.equal(widgetHint({ type: 'value', p: { field: 'bogus' } }), '');
  assert.equal(widgetHint({ type: 'label', p: { text: '一二三四五六七八九十一二三四五六七八九十超える' } }), '一二三四五六七八九十一二三四五六七八九十');
  assert.equal(widgetHint({ type: 'label', p: { text: '🎰🎰' } }), '🎰🎰');
  assert.equal(widgetHint({ type: 'graph', p: { mode: 'ctDist' } }, 'AT'), 'AT分布');
  assert.equal(widgetHint({ type: 'box' }), '');
});

test('the list for a layout: the whole view, then each widget', () => {
  const layout = { name: '縦', width: 1080, height: 1920, widgets: [{ id: 'g1', type: 'graph', w: 300, h: 200, p: {} }, { id: 'x', type: 'nope', w: 1, h: 2 }] };
  const got = obsUrls(O, layout, 3);
  assert.deepEqual(got.view, { url: O + '/view?layout=%E7%B8%A6&m=3', width: 1080, height: 1920 });
  assert.deepEqual(got.widgets[0], {
    id: 'g1', type: 'graph', name: 'グラフ', icon: '📈', hint: 'スランプグラフ', w: 300, h: 200,
    url: O + '/widget?layout=%E7%B8%A6&id=g1&m=3',
  });
  assert.equal(got.widgets[1].name, '');
  assert.deepEqual(obsUrls(O, null).widgets, []);
});
