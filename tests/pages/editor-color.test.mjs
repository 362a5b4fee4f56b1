// The colour input's reading and writing: every text form a layout may hold, and what the
// picker and the opacity slider write back.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { pickedColor, readColor, writeColor } from '../../rxq7counter/web/lib/editor-color.js';

test('a colour text is read as a colour and an opacity', () => {
  const cases = [
    ['#abc', '#aabbcc', 1], ['#ABCDEF', '#abcdef', 1], ['#11223380', '#112233', 128 / 255], ['#000000ff', '#000000', 1],
    ['rgba(255, 0, 10, 0.5)', '#ff000a', 0.5], ['rgb(1,2,3)', '#010203', 1], ['rgba(300,0,0,2)', '#ff0000', 1],
    ['transparent', '#000000', 0], ['', '#000000', 0], ['  ', '#000000', 0],
    // junk is black, fully opaque
    ['red', '#000000', 1], ['#abcd', '#000000', 1], ['rgba(1,2)', '#000000', 1], ['url(x)', '#000000', 1], [null, '#000000', 0],
  ];
  for (const [text, hex, alpha] of cases) {
    const c = readColor(text);
    assert.equal(c.hex, hex, String(text));
    assert.ok(Math.abs(c.alpha - alpha) < 1e-9, String(text) + ' alpha ' + c.alpha);
  }
});

test('picker and slider write the six-digit form when opaque, "transparent" at 0, else rgba() to two decimals', () => {
  const cases = [
    ['#aabbcc', 1, '#aabbcc'], ['#AABBCC', 0.9995, '#aabbcc'], ['#aabbcc', 0, 'transparent'],
    ['#ff0000', 0.5, 'rgba(255,0,0,0.5)'], ['#102030', 0.333, 'rgba(16,32,48,0.33)'], ['bad', 0.5, 'rgba(0,0,0,0.5)'],
  ];
  for (const [hex, a, want] of cases) assert.equal(writeColor(hex, a), want, hex + ' ' + a);
  // a round trip keeps what the slider shows
  assert.equal(writeColor(readColor('rgba(16,32,48,0.33)').hex, readColor('rgba(16,32,48,0.33)').alpha), 'rgba(16,32,48,0.33)');
});

test('choosing a colour at opacity 0 makes it opaque; otherwise the opacity stays', () => {
  assert.deepEqual(pickedColor('#336699', 0), { text: '#336699', alpha: 1 });
  assert.deepEqual(pickedColor('#336699', 0.4), { text: 'rgba(51,102,153,0.4)', alpha: 0.4 });
});
