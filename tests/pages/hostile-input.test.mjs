// Layouts, settings and stream records may be hostile or damaged: no page-logic function throws on
// wrong types or missing keys, and the text functions still answer text. (The stream merge has
// its own damaged-message tests in live.test.mjs.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';

const DIR = new URL('../../rxq7counter/web/lib/', import.meta.url);

const JUNK = [
  undefined, null, 0, -1, NaN, Infinity, '', 'x', '__proto__', 'toString', true, {}, [], [null], () => 1,
  { stats: null }, { stats: [] }, { widgets: [null, 5, { type: 'value', p: 'x' }] }, { type: 'value', p: null, m: 'x' },
  { stats: { phase: 'big', chain: 'x', payouts: {} }, history: [null, 'x', { type: 'BIG', ren: {} }], points: [null, 'x', { d: {} }], carry: [1], settings: 'x' },
];

test('no page-logic function throws on junk arguments', async () => {
  const files = readdirSync(DIR).filter((f) => f.endsWith('.js') && f !== 'live.js');
  let calls = 0;
  for (const f of files) {
    const mod = await import(new URL(f, DIR));
    for (const [name, fn] of Object.entries(mod)) {
      if (typeof fn !== 'function' || /^[A-Z]/.test(name)) continue;
      for (const a of JUNK) {
        for (const b of JUNK) {
          calls++;
          assert.doesNotThrow(() => fn(a, b, b), `${f} ${name}(${String(a)}, ${String(b)})`);
        }
      }
    }
  }
  assert.ok(calls > 10000, `${calls} calls`);
});

test('the formatters answer text for junk', async () => {
  const { fmtDec, fmtInt, fmtPct, fmtProb, fmtText, formatAs } = await import(new URL('format.js', DIR));
  const { fmtField } = await import(new URL('fields.js', DIR));
  const { fillTemplate } = await import(new URL('template.js', DIR));
  for (const a of JUNK) {
    for (const b of JUNK) {
      for (const fn of [fmtDec, fmtInt, fmtPct, fmtProb, fmtText]) assert.equal(typeof fn(a, b), 'string');
      assert.equal(typeof formatAs(a, b, b), 'string');
      assert.equal(typeof fmtField(a, b, b), 'string');
      assert.equal(typeof fmtField('diff', a, b), 'string');
      assert.equal(typeof fillTemplate(a, b, b), 'string');
      assert.equal(typeof fillTemplate('{diff}{tenjoLeft}{renDiff}', a, b), 'string');
    }
  }
});
