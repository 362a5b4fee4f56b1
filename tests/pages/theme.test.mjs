// Layout themes: which theme slot a property follows, the effective properties of widgets set to
// follow the theme, and a theme read from a document that may hold anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { widgetProps } from '../../rxq7counter/web/lib/layout.js';
import { CUSTOM_THEME, layoutTheme, READY_THEMES, THEME_VALUE, themeChoice, themeSlot } from '../../rxq7counter/web/lib/theme.js';

const T = THEME_VALUE;
const MINE = { panel: '#101010', accent: '#00ff00', big: '#ff0000', reg: '#0000ff', at: '#ffff00', text: '#eeeeee', font: 'Mine', radius: 3 };

test('a property set to the theme takes its slot of the layout\'s theme; the others keep their values', () => {
  const cases = [
    // type, own properties, key → value
    ['value', { color: T }, 'color', MINE.text],
    ['value', { bg: T, borderColor: T }, 'bg', MINE.panel],
    ['value', { borderColor: T }, 'borderColor', MINE.accent],
    ['value', { bigColor: T }, 'bigColor', MINE.big],
    ['value', { regColor: T }, 'regColor', MINE.reg],
    ['status', { ctColor: T }, 'ctColor', MINE.at],
    ['graph', { barReg: T }, 'barReg', MINE.reg],
    ['tenjo', { tagBg: T }, 'tagBg', MINE.accent],
    ['history', { bigText: T }, 'bigText', MINE.big],
    ['payout', { font: T }, 'font', 'Mine'],
    ['box', { radius: T }, 'radius', 3],
    ['value', { color: '#123456' }, 'color', '#123456'],
    // A number that has no slot falls back to the type's default.
    ['value', { padding: T }, 'padding', 4],
  ];
  for (const [type, p, key, want] of cases) {
    assert.equal(widgetProps({ type, p }, MINE)[key], want, `${type}.${key}`);
  }
  // Without a theme of its own the layout's widgets take the first ready theme's values.
  assert.equal(widgetProps({ type: 'value', p: { color: T } }, null).color, READY_THEMES[0].theme.text);
  const plain = { type: 'value', p: { color: '#abcdef' } };
  assert.deepEqual(widgetProps(plain, MINE), widgetProps(plain), 'a widget that follows no theme is the same with any');
  assert.equal(themeSlot('padding', 'number'), null);
  assert.equal(themeSlot('makerFont', 'font'), 'font');
});

test('a layout\'s theme is read slot by slot; unusable values take the first ready theme\'s', () => {
  const base = READY_THEMES[0].theme;
  assert.equal(layoutTheme({}), null);
  assert.equal(layoutTheme({ theme: [1] }), null);
  assert.deepEqual(layoutTheme({ theme: MINE }), MINE);
  const hostile = layoutTheme({ theme: { panel: 'url(http://203.0.113.9/x.png)', accent: 5, radius: 1e9, font: '', text: '#fff' } });
  assert.deepEqual(hostile, { ...base, radius: 200, text: '#fff' });
  assert.equal(themeChoice(READY_THEMES[2].theme), READY_THEMES[2].key);
  assert.equal(themeChoice({ ...READY_THEMES[2].theme, radius: 99 }), CUSTOM_THEME);
});
