// The widget types, their defaults and the editor's property groups against the committed list
// in fixtures/widget-types.txt: a mis-copied default, label, group or order fails here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { BASE_DEF } from '../../rxq7counter/web/lib/widget-props.js';
import { WDEF, WIDGET_TYPES, typeKeys, widgetType } from '../../rxq7counter/web/lib/widget-types.js';

// One line per fact, in order: the base defaults, then per type its name and icon, its
// defaults, and its groups with each property's key, kind, label, options and step.
function describe() {
  const out = ['base'];
  for (const [k, v] of Object.entries(BASE_DEF)) out.push('  default ' + k + ' ' + JSON.stringify(v));
  for (const [t, d] of Object.entries(WDEF)) {
    out.push('type ' + t + ' ' + d.name + ' ' + d.icon);
    for (const [k, v] of Object.entries(d.defaults)) out.push('  default ' + k + ' ' + JSON.stringify(v));
    for (const g of d.groups) {
      out.push('  group ' + g.title);
      for (const p of g.props) {
        const opts = p.options ? ' [' + p.options.map((o) => o[0] + '=' + o[1]).join(', ') + ']' : '';
        out.push('    ' + p.key + ' ' + p.kind + ' ' + p.label + opts + (p.step ? ' step ' + p.step : ''));
      }
    }
  }
  return out;
}

test('every widget type matches the committed list of defaults, groups and labels', () => {
  const want = readFileSync(new URL('./fixtures/widget-types.txt', import.meta.url), 'utf8').trimEnd().split('\n');
  const got = describe();
  for (let i = 0; i < Math.max(want.length, got.length); i++) {
    assert.equal(got[i], want[i], `line ${i + 1} of fixtures/widget-types.txt`);
  }
});

test('the types in palette order', () => {
  assert.deepEqual(WIDGET_TYPES, [
    'value', 'label', 'status', 'graph', 'history', 'payout', 'meter', 'machinebox', 'gcd', 'tenjo',
    'slumpinfo', 'rendiff', 'setting', 'rankboard', 'image', 'box', 'alert',
  ]);
});

test('no type lists a property twice, and every select offers its default', () => {
  for (const t of WIDGET_TYPES) {
    const keys = typeKeys(t);
    assert.equal(new Set(keys).size, keys.length, `${t}: ${keys.filter((k, i) => keys.indexOf(k) !== i)}`);
    const defaults = { ...BASE_DEF, ...WDEF[t].defaults };
    for (const g of WDEF[t].groups) {
      for (const p of g.props) {
        if (p.kind !== 'select' || !(p.key in defaults)) continue;
        assert.ok(p.options.some((o) => o[0] === defaults[p.key]), `${t}.${p.key} default ${defaults[p.key]}`);
      }
    }
  }
});

test('type lookup refuses keys that are not widget types', () => {
  for (const bad of ['toString', '__proto__', 'constructor', '', null, 5, 'Value']) {
    assert.equal(widgetType(bad), null, String(bad));
  }
  assert.equal(widgetType('box').name, '枠・パネル');
});
