// Generates the five shipped layouts (rxq7counter/web/layouts/<name>.json) from the description
// below, so their look is kept in one place and every widget follows the same style rules:
//
//   node tools/layouts/make-layouts.mjs
//
// writes the files; tests/pages/default-layouts.test.mjs checks that the committed files are
// exactly what this script makes. Widget ids are the type and a number counted across the five
// documents in the order of LAYOUT_ORDER (the console's extra layout finds widgets by these ids,
// so a change that moves a widget of "OBS_オリジナル" or "OBS_縦配信" must keep its id and box).

import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const LAYOUTS_DIR = fileURLToPath(new URL('../../rxq7counter/web/layouts/', import.meta.url));

/** The order the documents are numbered in (ids count on from one document to the next). */
export const LAYOUT_ORDER = ['dodara風', 'OBS_サイドパネル', 'OBS_下部バー', 'OBS_オリジナル', 'OBS_縦配信'];

/**
 * How much larger than its own size each layout is shown on a 1080-line picture: the console
 * screen is 1600 × 900, the overlays are made for 1080 lines (the portrait one for 1080 columns).
 */
export const SCALE_AT_1080 = { 'dodara風': 1.2, 'OBS_サイドパネル': 1, 'OBS_下部バー': 1, 'OBS_オリジナル': 1, 'OBS_縦配信': 1 };

// Captions: a Japanese sans-serif that macOS has first, then Windows', then Linux's.
export const CAPTION = '"Hiragino Sans", "Hiragino Kaku Gothic ProN", "Meiryo", "Yu Gothic", "Noto Sans CJK JP", sans-serif';
// Numbers and tab titles: a heavy sans-serif.
export const HEAVY = '"Arial Black", "Hiragino Sans", "Noto Sans CJK JP", sans-serif';
// Tables: a monospace face of macOS (Menlo), then of Linux (DejaVu Sans Mono), with Japanese.
export const MONO = 'Menlo, "DejaVu Sans Mono", "Noto Sans Mono CJK JP", monospace';
// The status word.
const WORD = '"Arial Black", Impact, "Hiragino Sans", sans-serif';

const BIG_RED = '#ff4a4a';
const REG_ORANGE = '#ffa030';
const AT_PURPLE = '#c58cff';
const PANEL = { bg: 'rgba(8,10,18,0.84)', borderColor: 'rgba(255,255,255,0.22)', borderWidth: 1, radius: 14, shadow: 'soft' };

// A property that follows the layout's theme.
const THEME = 'テーマ';
/** The overlays' theme: their panel colour, the bonus colours, white text and the caption face. */
export const OVERLAY_THEME = {
  panel: PANEL.bg, accent: '#1f5fd6', big: BIG_RED, reg: REG_ORANGE, at: AT_PURPLE, text: '#ffffff', font: CAPTION, radius: PANEL.radius,
};
// The panels take their colour and corners from the theme.
const THEMED_PANEL = { ...PANEL, bg: THEME, radius: THEME };

let counter = 0;

/** One widget: its id is the type and the next number. */
function w(type, x, y, wd, ht, p = {}) {
  counter += 1;
  return { id: type + counter, type, x, y, w: wd, h: ht, z: 0, m: 0, p };
}

// ---- the overlays' common style ----

const panel = (x, y, wd, ht, p = {}) => w('box', x, y, wd, ht, { ...THEMED_PANEL, ...p });

const JAPANESE = /[\u3040-\u30ff\u4e00-\u9fff]/;

/** A tab title: an italic heavy word with a thin outline on a coloured chip. */
const tab = (text, x, y, wd, color, size = 22) => w('label', x, y, wd, Math.round(size * 1.5), {
  text, font: JAPANESE.test(text) ? CAPTION : HEAVY, fontSize: size, italic: true, color: '#ffffff', outline: 1.5, outlineColor: '#000000',
  bg: color, radius: 8, align: 'center', padding: 0,
});

/** A caption in the Japanese sans-serif, outlined so it reads over a camera picture. */
const cap = (text, x, y, wd, ht, size = 20, p = {}) => w('label', x, y, wd, ht, {
  text, font: CAPTION, fontSize: size, color: '#e6ebf5', outline: 1.5, outlineColor: 'rgba(0,0,0,0.9)',
  align: 'left', padding: 0, ...p,
});

// The numbers that count from the old value to the new one when they change.
const COUNTED = new Set(['diff', 'games']);

/** A number: right-aligned heavy sans-serif with an outline, at a fixed size. */
const num = (field, x, y, wd, ht, size, p = {}) => w('value', x, y, wd, ht, {
  field, font: HEAVY, fontSize: size, color: '#ffffff', bg: 'transparent', align: 'right',
  outline: 2, outlineColor: '#000000', padding: 2, ...(COUNTED.has(field) ? { count: true } : {}), ...p,
});

/** The game counter: 7-segment digits with their unlit ghost and a blue glow. */
const seg = (field, x, y, wd, ht, size, p = {}) => w('value', x, y, wd, ht, {
  field, font: 'DSEG7', fontSize: size, color: '#e8f3ff', bg: 'transparent', align: 'right',
  ghost: true, ghostColor: 'rgba(150,195,255,0.12)', glow: 10, glowColor: '#2f7bff', outline: 0, padding: 4, ...p,
});

/**
 * The status word with the overlays' texts (or a layout's own). A bonus brings it in with a zoom
 * that never dims it, instead of the opacity pulse.
 */
const status = (x, y, wd, ht, size, texts = {}) => w('status', x, y, wd, ht, {
  normalText: 'DATA COUNTER', bigText: 'BIG BONUS!', regText: 'REG BONUS!', ctText: 'AT RUSH!', stopText: 'PAUSE',
  normalColor: '#a3abba', bigColor: BIG_RED, regColor: REG_ORANGE, ctColor: AT_PURPLE,
  font: WORD, fontSize: size, italic: true, outline: 2.5, outlineColor: '#000000', glow: 6, glowColor: 'rgba(0,0,0,0.6)',
  align: 'center', padding: 0, enter: 'zoom', enterMs: 700, blink: false, ...texts,
});

/** The gain badge: the coins won in the running bonus, shown only during a bonus. */
const badge = (x, y, wd, ht, size) => w('value', x, y, wd, ht, {
  field: 'bonusGain', font: HEAVY, fontSize: size, color: '#ffffff', suffix: '枚', align: 'center',
  outline: 2, outlineColor: '#000000', title: '獲得', titlePos: 'left', titleSize: Math.round(size * 0.6),
  titleFont: CAPTION, titleColor: '#ffe680', bg: 'rgba(200,24,24,0.86)', bigBg: 'rgba(200,24,24,0.86)',
  regBg: 'rgba(210,110,10,0.88)', borderColor: '#ffffff', borderWidth: 2, radius: Math.round(ht / 2),
  padding: 4, shadow: 'soft', showIn: 'bonus', count: true,
});

/** A history table for a dark panel. */
const history = (x, y, wd, ht, rows, columns = 'no,type,g,gain', p = {}) => w('history', x, y, wd, ht, {
  columns, rows, bg: 'transparent', headerBg: 'rgba(255,255,255,0.16)', headerColor: '#ffffff',
  color: '#ffffff', bigText: '#ff6b6b', regText: '#ffb050', ctText: AT_PURPLE, gridColor: 'rgba(255,255,255,0.2)',
  font: MONO, fontSize: 18, headerSize: 18, bold: true, lastBg: 'rgba(255,255,255,0.14)', padding: 0, ...p,
});

/** A payout table for a dark panel: the classes that happened (and the bonuses, where given). */
const payout = (x, y, wd, ht, rows = 'BB,RB,1-15') => w('payout', x, y, wd, ht, {
  rows, hideZeroRows: true, showHeader: false, showPct: false, showCd: false, showMark: false,
  bg: 'transparent', textColor: '#ffffff', cellBg: 'rgba(0,0,0,0.35)', labelBg: 'rgba(255,255,255,0.14)',
  gridColor: 'rgba(255,255,255,0.22)', font: MONO, fontSize: 18, bold: true, padding: 0,
});

/** The difference graph on a gradient, for a dark panel. */
const graph = (x, y, wd, ht, p = {}) => w('graph', x, y, wd, ht, {
  plotGrad: true, plotGradAlpha: 0.28, bg: 'transparent', plotBg: 'transparent', lineColor: '#ffffff',
  lineWidth: 2.5, colorBonus: true, bigLine: BIG_RED, regLine: REG_ORANGE, ctLine: AT_PURPLE,
  gridColor: 'rgba(255,255,255,0.28)', axisColor: '#ffffff', axisFont: HEAVY, axisSize: 18, padding: 0, ...p,
});

const machinebox = (x, y, wd, ht) => w('machinebox', x, y, wd, ht, {
  font: CAPTION, makerFont: CAPTION, outline: 2, bg: PANEL.bg, borderColor: 'rgba(255,255,255,0.5)',
  borderWidth: 2, radius: 14, shadow: 'soft', showIn: 'hasMachine',
});

const countdown = (x, y, wd, ht) => w('gcd', x, y, wd, ht, { radius: 14, shadow: 'soft', showIn: 'gcd' });

/** A value with its caption in the same widget (a title on the left). */
const row = (title, field, x, y, wd, ht, size, p = {}) => num(field, x, y, wd, ht, size, {
  title, titlePos: 'left', titleRatio: 44, titleSize: 20, titleFont: CAPTION, titleColor: '#cfd6e6',
  titleAlign: 'left', ...p,
});

/** A value with its caption above it. */
const topped = (title, field, x, y, wd, ht, size, p = {}) => num(field, x, y, wd, ht, size, {
  title, titlePos: 'top', titleSize: 22, titleFont: HEAVY, titleColor: '#cfd6e6', align: 'center', ...p,
});

/**
 * The on-stream toasts. Its id is fixed ("alert" and a number of its own), so adding it leaves
 * the ids of every other widget as they were.
 */
const alertArea = (n, x, y, wd, ht) => ({
  id: 'alert' + n, type: 'alert', x, y, w: wd, h: ht, z: 0, m: 0, p: { font: CAPTION, toastRadius: Math.round(ht / 2) },
});

function doc(name, width, height, bg, grid, widgets, theme) {
  return theme ? { version: 1, name, width, height, bg, machine: 1, grid, theme, widgets } : { version: 1, name, width, height, bg, machine: 1, grid, widgets };
}

// ---- dodara風: the light hall-counter screen of the console ----

function dodara() {
  const dark = '#222222';
  const lbl = (text, x, y, wd, ht, size, p = {}) => w('label', x, y, wd, ht, {
    text, font: CAPTION, fontSize: size, color: dark, align: 'left', padding: 0, ...p,
  });
  const chip = (text, x, y, wd, bg) => lbl(text, x, y, wd, 24, 16, { color: '#ffffff', bg, align: 'center', radius: 4 });
  const digits = (field, x, y, wd, ht, size, color, p = {}) => w('value', x, y, wd, ht, {
    field, font: 'DSEG7', fontSize: size, color, bg: '#000000', ghost: true, ghostColor: 'rgba(255,255,255,0.07)',
    align: 'right', radius: 4, padding: 4, ...p,
  });
  const titled = (title, field, x, y, wd, ht, size, color, p = {}) => digits(field, x, y, wd, ht, size, color, {
    title, titlePos: 'left', titleRatio: 40, titleSize: 16, titleFont: CAPTION, titleColor: '#ffffff',
    titleBg: '#3a3a3a', titleAlign: 'left', padding: 0, ...p,
  });
  const col = 1366;
  const cw = 228;
  return doc('dodara風', 1600, 900, '#f0f0f0', 2, [
    lbl('GAME COUNT', 8, 6, 260, 26, 20, { font: HEAVY, italic: true }),
    digits('gamesSince', 8, 34, 260, 96, 70, '#ff3030'),
    titled('TOTAL', 'games', 276, 8, 292, 58, 28, '#22ff44'),
    titled('最高獲得', 'maxGain', 276, 72, 292, 58, 28, '#22ff44'),
    chip('BIG BONUS', 8, 136, 184, '#d01818'),
    digits('bigCount', 8, 162, 72, 40, 26, '#ff3030'),
    digits('bbProb', 84, 162, 108, 40, 18, '#ff3030'),
    chip('REG BONUS', 196, 136, 184, '#1850d0'),
    digits('regCount', 196, 162, 72, 40, 26, '#30a0ff'),
    digits('rbProb', 272, 162, 108, 40, 18, '#30a0ff'),
    chip('最高連続', 384, 136, 184, '#555555'),
    digits('maxChain', 384, 162, 184, 40, 26, '#ffcc00'),
    w('box', 576, 6, 302, 196, { bg: '#ffffff', borderColor: '#9a9a9a', borderWidth: 1, radius: 6 }),
    lbl('COIN COUNTER', 584, 10, 200, 24, 18, { font: HEAVY, italic: true }),
    titled('IN', 'in', 584, 38, 200, 38, 20, '#22ff44'),
    titled('OUT', 'out', 584, 78, 200, 38, 20, '#22ff44'),
    titled('差枚', 'diff', 584, 118, 200, 38, 20, '#22ff44', { minusColor: '#ff5050' }),
    titled('出玉率', 'rate', 584, 158, 200, 38, 18, '#22ff44'),
    w('image', 790, 40, 80, 80, { src: '/medals.svg' }),
    w('history', 886, 6, 476, 198, {
      columns: 'no,g,type,gain,ren,counter', rows: 7, font: MONO, fontSize: 15, headerSize: 15, bold: true,
      bg: '#ffffff', headerBg: '#d4d0c8', headerColor: '#000000', color: '#000000', bigText: '#d01818',
      regText: '#1850d0', ctText: '#9a6a00', gridColor: '#9a9a9a', lastBg: 'rgba(255,214,0,0.35)', padding: 0,
    }),
    w('graph', 0, 210, 1362, 690, {
      tabs: true, bg: '#f0f0f0', plotBg: '#ffffff', lineColor: '#111111', lineWidth: 2, colorBonus: true,
      axisColor: '#000000', axisSize: 18, axisFont: HEAVY, gridColor: '#b0b0b0', padding: 4,
    }),
    w('status', col, 6, cw, 52, {
      normalText: '通常時', stopText: '停止中', bigText: 'BIG BONUS', regText: 'REG BONUS', ctText: '',
      normalColor: '#333333', bigColor: '#e01010', regColor: '#1050e0', ctColor: '#b07800', font: HEAVY,
      fontSize: 26, italic: true, bg: '#ffffff', borderColor: '#9a9a9a', borderWidth: 1, radius: 6,
    }),
    titled('収支', 'money', col, 64, cw, 40, 18, '#22ff44', { minusColor: '#ff5050' }),
    titled('現在の連', 'chain', col, 108, cw, 40, 20, '#ffcc00'),
    titled('獲得', 'bonusGain', col, 152, cw, 40, 20, '#ffcc00'),
    titled('合成', 'combProb', col, 196, cw, 40, 18, '#22ff44'),
    titled('経過', 'elapsed', col, 240, cw, 40, 20, '#22ff44'),
    lbl('入賞分析', col, 288, cw, 26, 18, { font: CAPTION }),
    w('payout', col, 318, cw, 440, {
      rows: '1-15,BB,RB', showHeader: false, showPct: false, showCd: false, showMark: false, font: MONO, fontSize: 15, bold: true, padding: 0,
    }),
    lbl('＊払出枚数ごとの回数です\n(通常時のみ)', col, 766, cw, 60, 15),
  ]);
}

// ---- OBS_サイドパネル: a 420 px column ----

function sidePanel() {
  // The headline numbers large, the rest in smaller rows below each.
  const HEAD = { ht: 62, size: 44, titleSize: 22 };
  const REST = { ht: 40, size: 26, titleSize: 18 };
  const rows = [
    ['ボーナス後', 'gamesSince', HEAD, {}],
    ['総ゲーム数', 'games', REST, {}],
    ['BIG', 'bigCount', HEAD, { color: BIG_RED, titleColor: BIG_RED }],
    ['REG', 'regCount', HEAD, { color: REG_ORANGE, titleColor: REG_ORANGE }],
    ['BIG確率', 'bbProb', REST, { color: BIG_RED }],
    ['REG確率', 'rbProb', REST, { color: REG_ORANGE }],
    ['合成確率', 'combProb', REST, {}],
    ['差枚数', 'diff', HEAD, { minusColor: '#6fb6ff' }],
    ['出玉率', 'rate', REST, {}],
  ];
  // Made in document order: the ids count in it.
  const frame = [panel(6, 6, 408, 1068), cap('{name}', 18, 14, 384, 52, 30, { align: 'center' })];
  let y = 74;
  const placed = rows.map(([title, field, k, p]) => {
    const r = row(title, field, 18, y, 384, k.ht, k.size, { titleSize: k.titleSize, ...p });
    y += k.ht + 8;
    return r;
  });
  return doc('OBS_サイドパネル', 420, 1080, 'transparent', 2, [
    ...frame,
    ...placed,
    graph(18, 584, 384, 250),
    history(18, 846, 384, 220, 8),
  ], OVERLAY_THEME);
}

// ---- OBS_下部バー: a bar across the bottom of a 1920 × 1080 picture ----

function bottomBar() {
  return doc('OBS_下部バー', 1920, 1080, 'transparent', 10, [
    panel(10, 870, 1900, 200),
    seg('gamesSince', 30, 880, 240, 180, 90, { title: 'GAME', titlePos: 'top', titleSize: 22, titleFont: HEAVY, titleColor: '#cfd6e6', align: 'center' }),
    topped('BIG', 'bigCount', 280, 880, 160, 180, 80, { color: BIG_RED }),
    topped('REG', 'regCount', 450, 880, 160, 180, 80, { color: REG_ORANGE }),
    row('合成', 'combProb', 620, 890, 280, 80, 36, { titleRatio: 34 }),
    row('BIG確率', 'bbProb', 620, 980, 280, 80, 36, { titleRatio: 34, color: BIG_RED }),
    topped('差枚数', 'diff', 910, 880, 240, 180, 60, { minusColor: '#6fb6ff' }),
    row('出玉率', 'rate', 1160, 890, 280, 80, 36, { titleRatio: 34 }),
    row('総G', 'games', 1160, 980, 280, 80, 36, { titleRatio: 34 }),
    graph(1450, 880, 440, 180, { axisSize: 18 }),
    status(560, 640, 800, 110, 80, { normalText: '', stopText: '', bigText: 'BIG BONUS!!', regText: 'REG BONUS!!', ctText: 'AT RUSH!!' }),
    badge(760, 760, 400, 90, 48),
    history(1480, 20, 420, 260, 10, 'no,type,g,gain,ren', { bg: THEME, radius: 10, padding: 8, shadow: 'soft' }),
  ], OVERLAY_THEME);
}

// ---- OBS_オリジナル: landscape overlay with the middle left free for the camera ----

function original() {
  const L = 10;
  const LW = 346;
  // One counted bonus: panel, tab title, "本日", the count, "回", "確率" and the probability.
  const bonusPanel = (name, color, countField, probField, y, ht) => [
    panel(L, y, LW, ht),
    tab(name, L + 10, y + 8, 110, color),
    // The captions share the boxes of their numbers, so they stand on one line with them.
    cap('本日', L + 14, y + 48, 70, 62),
    num(countField, L + 90, y + 48, 196, 62, 52, { color: name === 'AT' ? '#ffffff' : color }),
    cap('回', L + 292, y + 48, 44, 62, 20, { valign: 'bottom', padding: 8 }),
    cap('確率', L + 14, y + 118, 96, 44),
    num(probField, L + 110, y + 118, 226, 44, 32),
  ];
  const R = 1564;
  const RW = 346;
  return doc('OBS_オリジナル', 1920, 1080, 'transparent', 2, [
    ...bonusPanel('BIG', '#d81e1e', 'bigCount', 'bbProb', 10, 176),
    ...bonusPanel('REG', '#e27a0c', 'regCount', 'rbProb', 196, 176),
    ...bonusPanel('AT', '#7a3fd0', 'ctCount', 'ctProb', 382, 178),
    // GAME: the counter since the last bonus, then the day's totals.
    panel(L, 570, LW, 310),
    tab('GAME', L + 10, 578, 120, '#1f5fd6'),
    cap('ボーナス後', L + 14, 620, 200, 30),
    seg('gamesSince', L + 20, 652, 312, 100, 72),
    cap('総ゲーム数', 30, 764, 150, 30),
    num('games', 170, 760, 172, 38, 30),
    cap('現在の連', 30, 806, 150, 30),
    num('chain', 170, 802, 172, 38, 30),
    cap('合成確率', 30, 846, 150, 30),
    num('combProb', 170, 842, 172, 32, 26),
    // Right column.
    status(R, 12, RW, 70, 40),
    panel(R, 92, RW, 250),
    tab('現在の差枚数', R + 10, 100, 200, '#1f5fd6', 20),
    num('diff', R + 12, 136, 322, 72, 60, { minusColor: '#6fb6ff' }),
    cap('出玉率', R + 14, 212, 130, 40),
    num('rate', R + 140, 212, 194, 40, 30),
    cap('最大獲得', R + 14, 264, 130, 40),
    num('maxGain', R + 140, 264, 194, 40, 30),
    // The gain badge shows in a bonus only: at the top, left of the machine box.
    badge(376, 24, 258, 60, 34),
    panel(R, 352, RW, 322),
    tab('履歴', R + 10, 360, 100, '#3a4456'),
    history(R + 12, 398, 322, 268, 10),
    panel(R, 684, RW, 196),
    tab('入賞', R + 10, 690, 100, '#3a4456'),
    // The classes only, as the BIG and REG panels already count the bonuses; as many as fit whole.
    payout(R + 12, 728, 322, 144, '1-15'),
    // Top centre: the machine box centred on the picture (x 960), the game countdown at its right.
    machinebox(646, 12, 628, 84),
    countdown(1284, 12, 260, 148),
    // Bottom: the graph across the picture.
    panel(10, 894, 1900, 180),
    graph(22, 902, 1876, 164),
    alertArea(1, 396, 102, 868, 66),
  ], OVERLAY_THEME);
}

// ---- OBS_縦配信: portrait overlay for vertical streams ----

function vertical() {
  const bonusPanel = (name, color, countField, probField, x) => {
    const y = 216;
    return [
      panel(x, y, 346, 180),
      tab(name, x + 10, y + 8, 120, color),
      num(countField, x + 20, y + 46, 230, 70, 56, { color: name === '合成' ? '#ffffff' : color }),
      cap('回', x + 258, y + 76, 60, 32, 22),
      cap('確率', x + 14, y + 130, 90, 32, 22),
      num(probField, x + 110, y + 122, 226, 46, 32),
    ];
  };
  return doc('OBS_縦配信', 1080, 1920, 'transparent', 2, [
    status(140, 16, 800, 96, 72),
    ...bonusPanel('BIG', '#d81e1e', 'bigCount', 'bbProb', 10),
    ...bonusPanel('REG', '#e27a0c', 'regCount', 'rbProb', 367),
    ...bonusPanel('合成', '#1f5fd6', 'bonusTotal', 'combProb', 724),
    panel(10, 406, 530, 230),
    tab('現在の差枚数', 20, 414, 220, '#1f5fd6'),
    num('diff', 24, 452, 500, 80, 64, { minusColor: '#6fb6ff' }),
    cap('出玉率', 28, 546, 130, 34, 22),
    num('rate', 160, 540, 366, 42, 32),
    cap('最大獲得', 28, 594, 130, 34, 22),
    num('maxGain', 160, 588, 366, 42, 32),
    panel(550, 406, 520, 230),
    tab('GAME', 560, 414, 120, '#1f5fd6'),
    cap('ボーナス後', 566, 470, 150, 34, 22),
    seg('gamesSince', 720, 448, 336, 82, 60),
    cap('総ゲーム数', 566, 546, 150, 34, 22),
    num('games', 720, 540, 336, 42, 32),
    cap('現在の連', 566, 594, 150, 34, 22),
    num('chain', 720, 588, 336, 42, 32),
    // The machine box across the width; the countdown and the gain badge over the picture.
    machinebox(10, 122, 1060, 84),
    countdown(365, 1170, 350, 90),
    badge(290, 1270, 500, 90, 48),
    panel(10, 1380, 532, 298),
    tab('履歴', 20, 1388, 100, '#3a4456'),
    history(22, 1426, 508, 244, 10),
    panel(552, 1380, 518, 298),
    tab('入賞', 562, 1388, 100, '#3a4456'),
    payout(564, 1426, 494, 244),
    panel(10, 1688, 532, 222),
    graph(20, 1696, 512, 206),
    panel(552, 1688, 518, 222),
    w('meter', 562, 1694, 498, 210, { cols: 8, valueSize: 18, font: HEAVY, padding: 4 }),
    alertArea(2, 90, 660, 900, 110),
  ], OVERLAY_THEME);
}

/** The five documents, in LAYOUT_ORDER, built afresh (the ids always count from 1). */
export function defaultLayouts() {
  counter = 0;
  return [dodara(), sidePanel(), bottomBar(), original(), vertical()];
}

/** The text of a layout file: indented by one space per level, as the editor writes it. */
export function layoutFileText(d) {
  return JSON.stringify(d, null, 1) + '\n';
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  mkdirSync(LAYOUTS_DIR, { recursive: true });
  for (const d of defaultLayouts()) {
    writeFileSync(LAYOUTS_DIR + d.name + '.json', layoutFileText(d));
    console.log(`${d.name}.json: ${d.widgets.length} widgets`);
  }
}
