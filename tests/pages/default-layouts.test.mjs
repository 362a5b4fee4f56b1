// The five shipped layouts as committed files: exactly what tools/layouts/make-layouts.mjs makes,
// their headers and the widget ids and boxes the console's extra layout relies on, what each one
// shows (fields, captions, status words, when widgets appear), that they stay legible (sizes at
// 1080 lines, fixed counter sizes, outlines, font lists), and that their widgets do not overlap.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';

import { CAPTION, defaultLayouts, LAYOUTS_DIR, layoutFileText, SCALE_AT_1080 } from '../../tools/layouts/make-layouts.mjs';
import { normalizeLayout, widgetProps } from '../../rxq7counter/web/lib/layout.js';
import { payoutRows } from '../../rxq7counter/web/lib/payout-rows.js';
import { showInMet } from '../../rxq7counter/web/lib/show-in.js';
import { statusLook } from '../../rxq7counter/web/lib/text-look.js';
import { fillTemplate } from '../../rxq7counter/web/lib/template.js';
import { fontKey } from '../../rxq7counter/web/lib/fonts.js';
import { isField } from '../../rxq7counter/web/lib/fields.js';
import { overlaps } from './fixtures/layout-overlap.mjs';

const file = (name) => readFileSync(LAYOUTS_DIR + name + '.json', 'utf8');
const shipped = (name) => JSON.parse(file(name));
const byId = (doc, id) => doc.widgets.find((w) => w.id === id);

const HEADERS = [
  // name, width, height, bg, grid, widgets
  ['dodara風', 1600, 900, '#f0f0f0', 2, 30],
  ['OBS_オリジナル', 1920, 1080, 'transparent', 2, 51],
  ['OBS_サイドパネル', 420, 1080, 'transparent', 2, 13],
  ['OBS_下部バー', 1920, 1080, 'transparent', 10, 13],
  ['OBS_縦配信', 1080, 1920, 'transparent', 2, 48],
];
const NAMES = HEADERS.map((h) => h[0]);

test('the committed layout files are what the generator makes, and nothing else is shipped', () => {
  const made = defaultLayouts();
  assert.deepEqual(made.map((d) => d.name).sort(), [...NAMES].sort());
  for (const d of made) assert.equal(file(d.name), layoutFileText(d), `${d.name}.json is stale: node tools/layouts/make-layouts.mjs`);
  assert.deepEqual(readdirSync(LAYOUTS_DIR).sort(), NAMES.map((n) => n + '.json').sort());
});

test('each layout has its size, background, grid and widget count, and is a valid document', () => {
  for (const [name, width, height, bg, grid, count] of HEADERS) {
    const d = shipped(name);
    assert.deepEqual(
      { version: d.version, name: d.name, width: d.width, height: d.height, bg: d.bg, machine: d.machine, grid: d.grid, count: d.widgets.length },
      { version: 1, name, width, height, bg, machine: 1, grid, count }, name,
    );
    for (const w of d.widgets) {
      assert.equal(w.z, 0, `${name} ${w.id} z`);
      assert.equal(w.m, 0, `${name} ${w.id} m`);
      assert.ok(!('hidden' in w), `${name} ${w.id} hidden`);
    }
    // Normalising changes nothing: known types, unique ids, whole-number boxes.
    assert.deepEqual(normalizeLayout(d, name), d, name);
  }
});

test('the widgets the extra layout uses have their ids, types and boxes', () => {
  const cases = [
    ['OBS_オリジナル', 'box78', 'box', [10, 570, 346, 310]],
    ['OBS_オリジナル', 'label82', 'label', [30, 764, 150, 30], { text: '総ゲーム数' }],
    ['OBS_オリジナル', 'value83', 'value', [170, 760, 172, 38], { field: 'games' }],
    ['OBS_オリジナル', 'label84', 'label', [30, 806, 150, 30], { text: '現在の連' }],
    ['OBS_オリジナル', 'value85', 'value', [170, 802, 172, 38], { field: 'chain' }],
    ['OBS_オリジナル', 'label86', 'label', [30, 846, 150, 30], { text: '合成確率' }],
    ['OBS_オリジナル', 'value87', 'value', [170, 842, 172, 32], { field: 'combProb' }],
    ['OBS_オリジナル', 'box100', 'box', [1564, 684, 346, 196]],
    ['OBS_オリジナル', 'payout102', 'payout', [1576, 728, 322, 144]],
    ['OBS_オリジナル', 'machinebox103', 'machinebox', [646, 12, 628, 84]],
    ['OBS_オリジナル', 'box105', 'box', [10, 894, 1900, 180]],
    ['OBS_オリジナル', 'graph106', 'graph', [22, 902, 1876, 164]],
    ['OBS_縦配信', 'box152', 'box', [552, 1688, 518, 222]],
    ['OBS_縦配信', 'meter153', 'meter', [562, 1694, 498, 210]],
  ];
  for (const [name, id, type, box, p = {}] of cases) {
    const w = byId(shipped(name), id);
    assert.ok(w, `${name} has ${id}`);
    assert.equal(w.type, type, `${name} ${id}`);
    assert.deepEqual([w.x, w.y, w.w, w.h], box, `${name} ${id}`);
    for (const [k, v] of Object.entries(p)) assert.equal(w.p[k], v, `${name} ${id} ${k}`);
  }
  assert.deepEqual(shipped('OBS_縦配信').widgets.filter((w) => w.type === 'meter').map((w) => w.id), ['meter153'], 'the only meter');
  // The graph panel holds the graph, the payout panel its table.
  const o = shipped('OBS_オリジナル');
  assert.ok(overlaps.contains(byId(o, 'box105'), byId(o, 'graph106')));
  assert.ok(overlaps.contains(byId(o, 'box100'), byId(o, 'payout102')));
});

// The fields of the value widgets and the texts of the labels each layout shows.
const CONTENTS = {
  'dodara風': {
    fields: ['gamesSince', 'games', 'maxGain', 'bigCount', 'regCount', 'maxChain', 'bbProb', 'rbProb', 'in', 'out', 'diff', 'rate',
      'money', 'chain', 'bonusGain', 'combProb', 'elapsed'],
    texts: ['GAME COUNT', 'BIG BONUS', 'REG BONUS', '最高連続', 'COIN COUNTER', '入賞分析', '＊払出枚数ごとの回数です\n(通常時のみ)'],
    types: { history: 1, graph: 1, status: 1, payout: 1, image: 1 },
  },
  'OBS_オリジナル': {
    fields: ['bigCount', 'bbProb', 'regCount', 'rbProb', 'ctCount', 'ctProb', 'gamesSince', 'games', 'chain', 'combProb', 'diff', 'rate', 'maxGain', 'bonusGain'],
    texts: ['BIG', 'REG', 'AT', 'GAME', '本日', '回', '確率', 'ボーナス後', '総ゲーム数', '現在の連', '合成確率', '現在の差枚数', '出玉率', '最大獲得', '履歴', '入賞'],
    types: { status: 1, history: 1, payout: 1, machinebox: 1, gcd: 1, graph: 1 },
  },
  'OBS_サイドパネル': {
    fields: ['gamesSince', 'games', 'bigCount', 'regCount', 'bbProb', 'rbProb', 'combProb', 'diff', 'rate'],
    texts: ['{name}'],
    types: { graph: 1, history: 1 },
  },
  'OBS_下部バー': {
    fields: ['gamesSince', 'bigCount', 'regCount', 'combProb', 'bbProb', 'diff', 'rate', 'games', 'bonusGain'],
    texts: [],
    types: { graph: 1, status: 1, history: 1 },
  },
  'OBS_縦配信': {
    fields: ['bigCount', 'regCount', 'bonusTotal', 'bbProb', 'rbProb', 'combProb', 'diff', 'rate', 'maxGain', 'gamesSince', 'games', 'chain', 'bonusGain'],
    texts: ['BIG', 'REG', '合成', '現在の差枚数', 'GAME', '履歴', '入賞'],
    types: { status: 1, machinebox: 1, gcd: 1, history: 1, payout: 1, graph: 1, meter: 1 },
  },
};

test('each layout shows the fields, captions and widgets it is made for', () => {
  for (const [name, want] of Object.entries(CONTENTS)) {
    const d = shipped(name);
    const fields = d.widgets.filter((w) => w.type === 'value').map((w) => w.p.field);
    for (const f of fields) assert.ok(isField(f), `${name}: ${f} is a field`);
    assert.deepEqual([...new Set(fields)].sort(), [...want.fields].sort(), `${name} fields`);
    const texts = d.widgets.filter((w) => w.type === 'label').map((w) => w.p.text);
    for (const t of want.texts) assert.ok(texts.includes(t), `${name} shows "${t}"`);
    const types = {};
    for (const w of d.widgets) types[w.type] = (types[w.type] || 0) + 1;
    for (const [t, n] of Object.entries(want.types)) assert.equal(types[t], n, `${name}: ${n} ${t}`);
  }
  // The side panel's title is the data name.
  const title = shipped('OBS_サイドパネル').widgets.find((w) => w.type === 'label');
  assert.equal(fillTemplate(title.p.text, { stats: { name: '朝イチ' } }), '朝イチ');
  // Every graph shows the difference (slump) graph; the bonus meter is in its panel.
  for (const name of NAMES) for (const w of shipped(name).widgets.filter((x) => x.type === 'graph')) assert.equal(widgetProps(w).mode, 'slump');
});

test('the console screen lists payout classes 1 to 15 and the BB and RB rows without the share column', () => {
  const p = widgetProps(shipped('dodara風').widgets.find((w) => w.type === 'payout'));
  assert.deepEqual(payoutRows(p.rows), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 'BB', 'RB']);
  assert.equal(p.showPct, false);
  assert.equal(p.hideZeroRows, false);
  assert.equal(p.showCount, true);
});

const PHASES = {
  normal: { stats: { running: true, phase: 'normal' } },
  stopped: { stats: { running: false, phase: 'normal' } },
  big: { stats: { running: true, phase: 'big' } },
  reg: { stats: { running: true, phase: 'reg' } },
  at: { stats: { running: true, phase: 'normal', inCT: true }, settings: { ctName: 'AT' } },
};

test('the status word reads as each layout says in every phase', () => {
  const overlay = { normal: 'DATA COUNTER', stopped: 'PAUSE', big: 'BIG BONUS!', reg: 'REG BONUS!', at: 'AT RUSH!' };
  const cases = {
    'OBS_オリジナル': overlay,
    'OBS_縦配信': overlay,
    'OBS_下部バー': { normal: '', stopped: '', big: 'BIG BONUS!!', reg: 'REG BONUS!!', at: 'AT RUSH!!' },
    'dodara風': { normal: '通常時', stopped: '停止中', big: 'BIG BONUS', reg: 'REG BONUS', at: 'AT中' },
  };
  for (const [name, words] of Object.entries(cases)) {
    const w = shipped(name).widgets.filter((x) => x.type === 'status');
    assert.equal(w.length, 1, name);
    const p = widgetProps(w[0]);
    for (const [phase, word] of Object.entries(words)) assert.equal(statusLook(p, PHASES[phase]).text, word, `${name} ${phase}`);
  }
  // The normal word is grey, BIG and REG in red and orange tones.
  const p = widgetProps(shipped('OBS_オリジナル').widgets.find((x) => x.type === 'status'));
  assert.equal(statusLook(p, PHASES.normal).color, '#a3abba');
});

test('the machine box needs a machine name, the countdown a running countdown and the gain badge a bonus', () => {
  const when = {
    plain: { phase: 'normal', running: true, gcdLeft: 0, gcdOn: true },
    named: { phase: 'normal', running: true, machineName: '機種' },
    counting: { phase: 'normal', running: true, gcdLeft: 12 },
    big: { phase: 'big', running: true },
    reg: { phase: 'reg', running: true },
  };
  const shows = { machinebox: ['named'], gcd: ['counting'], badge: ['big', 'reg'] };
  for (const name of ['OBS_オリジナル', 'OBS_縦配信', 'OBS_下部バー']) {
    const d = shipped(name);
    const kinds = {
      machinebox: d.widgets.filter((w) => w.type === 'machinebox'),
      gcd: d.widgets.filter((w) => w.type === 'gcd'),
      badge: d.widgets.filter((w) => w.type === 'value' && w.p.field === 'bonusGain'),
    };
    assert.equal(kinds.badge.length, 1, `${name} has a gain badge`);
    for (const [kind, widgets] of Object.entries(kinds)) {
      for (const w of widgets) {
        const cond = widgetProps(w).showIn;
        for (const [state, stats] of Object.entries(when)) {
          assert.equal(showInMet(cond, stats), shows[kind].includes(state), `${name} ${w.id} (${kind}) when ${state}`);
        }
      }
    }
  }
});

// The sizes of the texts a widget draws, in its layout's pixels.
function textSizes(w) {
  const p = widgetProps(w);
  switch (w.type) {
    case 'value': return [p.fontSize, ...(p.title && p.titlePos !== 'none' ? [p.titleSize] : [])];
    case 'label': case 'status': return [p.fontSize];
    case 'history': return [p.fontSize, p.headerSize];
    case 'payout': return [p.fontSize];
    case 'graph': return [p.axisSize];
    case 'meter': return [p.valueSize];
    default: return [];
  }
}

const MAC_FIRST = ['Hiragino Sans', 'Arial Black', 'Menlo'];
// The font properties each type draws its texts with.
const FONT_PROPS = {
  value: ['font', 'titleFont'], label: ['font'], status: ['font'], machinebox: ['font', 'makerFont'],
  graph: ['axisFont'], history: ['font'], payout: ['font'], meter: ['font'],
};
const firstFamily = (list) => list.split(',')[0].trim().replace(/^"|"$/g, '');

test('the layouts stay legible: 18 px at 1080 lines, fixed counter sizes, outlines and fonts macOS and Linux have', () => {
  for (const name of NAMES) {
    const d = shipped(name);
    const overlay = d.bg === 'transparent';
    for (const w of d.widgets) {
      const p = widgetProps(w);
      const where = `${name} ${w.id}`;
      for (const px of textSizes(w)) {
        assert.ok(px > 0, `${where}: a fixed size, not fitted (a counter must not jump from 99 to 100)`);
        assert.ok(px * SCALE_AT_1080[name] >= 18, `${where}: ${px} px is under 18 px at 1080 lines`);
      }
      // Every font list starts with a family that macOS has; captions with Hiragino Sans.
      const fonts = FONT_PROPS[w.type] ? FONT_PROPS[w.type].filter((k) => k !== 'titleFont' || (p.title && p.titlePos !== 'none')) : [];
      for (const key of fonts) {
        if (!fontKey(p[key])) assert.ok(MAC_FIRST.includes(firstFamily(p[key])), `${where} ${key}: ${p[key]}`);
      }
      if (w.type === 'label' && /[\u3040-\u30ff\u4e00-\u9fff]/.test(p.text)) assert.equal(p.font, CAPTION, `${where}: a Japanese caption`);
      if (w.type === 'history' || w.type === 'payout') {
        assert.match(p.font, /^Menlo, "DejaVu Sans Mono", .*monospace$/, `${where}: tables in a monospace face of macOS and of Linux`);
      }
      // Over a camera picture every text has an outline, or glows.
      if (overlay && ['value', 'label', 'status'].includes(w.type)) {
        assert.ok(Number(p.outline) > 0 || Number(p.glow) > 0, `${where}: outlined`);
      }
    }
  }
});

test('no widget of a shipped layout overlaps another; panels hold their contents', () => {
  for (const name of NAMES) assert.deepEqual(overlaps(shipped(name).widgets), [], name);
  // The rule finds what it is for.
  const panel = { id: 'p', type: 'box', x: 0, y: 0, w: 100, h: 100 };
  const a = { id: 'a', type: 'value', x: 10, y: 10, w: 50, h: 20 };
  assert.deepEqual(overlaps([panel, a]), []);
  assert.deepEqual(overlaps([panel, a, { ...a, id: 'b', x: 40 }]), [['a', 'b']]);
  assert.deepEqual(overlaps([panel, a, { ...a, id: 'e', x: 50 }]), [], 'a caption box reaching 10 px under its number');
  assert.deepEqual(overlaps([panel, { ...a, id: 'c', x: 80 }]), [['p', 'c']]);
  assert.deepEqual(overlaps([panel, { ...a, id: 'd', x: 100 }]), [], 'touching edges do not overlap');
  assert.deepEqual(overlaps([panel, { ...panel, id: 'q', x: 50 }]), [['p', 'q']]);
});

test('the middle of "OBS_オリジナル" is free for the extra layout', () => {
  const area = { x: 376, y: 172, w: 1544 - 376, h: 1070 - 172 };
  const moved = new Set(['box105', 'graph106']);
  for (const w of shipped('OBS_オリジナル').widgets) {
    if (moved.has(w.id)) continue;
    assert.ok(!overlaps.intersect(w, area), `${w.id} lies in the extra layout's area`);
  }
});
