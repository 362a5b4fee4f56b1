// The toolkit's logic without DOM: the beep tones and font-family lists that the CSSOM accepts.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { beepTones } from '../../rxq7counter/web/lib/beep.js';
import { familyList } from '../../rxq7counter/web/lib/fonts.js';

test('beep tones: frequencies per kind, 130 ms apart, peak from the volume, silence at 0.001', () => {
  const cases = [
    ['big', 1, [880, 1175, 1568, 1175, 1568]],
    ['reg', 1, [660, 880, 660]],
    ['countdown', 1, [1320, 1320, 1320]],
    ['opening', 1, [523, 659, 784, 1047]],
    ['ending', 1, [1047, 784, 659, 523]],
    ['anything', 1, [990]],
    ['toString', 1, [990]],
  ];
  for (const [key, vol, freqs] of cases) {
    const t = beepTones(key, vol);
    assert.deepEqual(t.map((x) => x.freq), freqs, key);
    assert.deepEqual(t.map((x) => x.start), freqs.map((_, i) => Math.round(i * 130) / 1000), key);
  }
  assert.equal(beepTones('big', 1)[0].peak, 0.15);
  assert.equal(beepTones('big', 0.5)[0].peak, 0.075);
  assert.equal(beepTones('big', 0.0011)[0].peak, 0.0002, 'at least 0.0002');
  assert.deepEqual(beepTones('big', 0.001), []);
  assert.deepEqual(beepTones('big', 0), []);
  assert.equal(beepTones('big', 7)[0].peak, 0.15, 'volume clamped to 1');
});

test('family lists: names quoted, generic families kept, quotes and junk handled', () => {
  const cases = [
    ['851Gkktt, M+ 1p, sans-serif', '"851Gkktt", "M+ 1p", sans-serif'],
    ['"Meiryo", "Yu Gothic", sans-serif', '"Meiryo", "Yu Gothic", sans-serif'],
    ["'M+ 2p'  ,  Serif", '"M+ 2p", serif'],
    ['Impact, "Arial Black", sans-serif', '"Impact", "Arial Black", sans-serif'],
    ['"a, b", c', '"a, b", "c"'],
    ['"say \\"hi\\""', '"say \\"hi\\""'],
    ['back\\slash', '"back\\\\slash"'],
    [', ,', 'sans-serif'],
    ['', 'sans-serif'],
    [null, 'sans-serif'],
    ['Font ; x: url(a)', '"Font ; x: url(a)"'],
  ];
  for (const [v, want] of cases) assert.equal(familyList(v), want, String(v));
});
