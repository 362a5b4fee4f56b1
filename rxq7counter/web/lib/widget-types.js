// The widget types (`WDEF`), in the order of the editor's palette: display name, palette
// icon, the type's defaults (over BASE_DEF) and its property groups as the editor lists them.

import { DEFAULT_FONT } from './fonts.js';
import { GRAPH_MODES } from './graph-modes.js';
import {
  BONUS_BG_STYLE, BONUS_COLOR, COMMON_STYLE, SB_DEF, SB_STYLE, TEXT_STYLE, TEXT_STYLE_NO_COLOR,
  TITLE_STYLE, group, prop,
} from './widget-props.js';
import { COUNT_STYLE, MOTION_STYLE } from './widget-props.js';
import { ALERT_DEF, ALERT_GROUPS } from './widget-alert-props.js';

const IMPACT = 'Impact, "Arial Black", sans-serif';
const ALIGN = [['left', '左'], ['center', '中央'], ['right', '右']];

const n = (key, label, extra) => prop(key, label, 'number', extra);
const b = (key, label) => prop(key, label, 'bool');
const c = (key, label) => prop(key, label, 'color');
const t = (key, label) => prop(key, label, 'text');
const f = (key, label) => prop(key, label, 'font');
const s = (key, label, options) => prop(key, label, 'select', { options });

const value = {
  name: '数値・項目',
  icon: '123',
  defaults: {
    field: 'gamesSince', fmt: 'auto', digits: 0, decimals: 2, probDecimals: 0, sign: '',
    thousands: false, prefix: '', suffix: '', probStyle: '1/x', tenjo: 0, tenjoBig: true,
    tenjoReg: true, font: 'DSEG7', color: '#22ff44', bg: '#000000', align: 'right', padding: 4,
    count: false, countMs: 400,
  },
  groups: [
    group('内容', [
      prop('field', '表示する項目', 'field'),
      s('fmt', '書式', [['auto', '自動'], ['int', '整数'], ['prob', '確率 1/x'], ['pct', '％'], ['dec', '小数'], ['text', '文字']]),
      n('digits', '桁数(0埋め)'),
      n('decimals', '小数点以下の桁'),
      s('sign', '＋符号', [['', '自動'], ['1', '付ける'], ['0', '付けない']]),
      b('thousands', '3桁区切り'),
      s('probStyle', '確率の表示', [['1/x', '1/214'], ['x', '214']]),
      n('probDecimals', '確率の小数点以下'),
      t('prefix', '前に付ける文字'),
      t('suffix', '後に付ける文字'),
      c('minusColor', 'マイナス時の色'),
    ]),
    group('天井', [
      n('tenjo', '天井ゲーム数（「天井まで 残りG」用）'),
      b('tenjoBig', 'BIG で天井のゲーム数をリセット'),
      b('tenjoReg', 'REG で天井のゲーム数をリセット'),
      n('tenjoAfterReg', '最終ボーナスが REG のときの天井ゲーム数（0 = 共通）'),
      n('tenjoAfterBig', '最終ボーナスが BIG のときの天井ゲーム数（0 = 共通）'),
      n('tenjoCycle', '周期天井ゲーム数（0 = 使わない。届いたあとのボーナスでリセット）'),
      b('cycleBigOnly', '周期天井：届いたあとは BIG でだけリセット'),
    ]),
    ...TEXT_STYLE, ...TITLE_STYLE, ...BONUS_COLOR, ...COMMON_STYLE, ...COUNT_STYLE, ...MOTION_STYLE,
  ],
};

const label = {
  name: '文字・テンプレート',
  icon: 'A',
  defaults: { text: 'BIG {bigCount}回  1/{bbProb:probStyle=x}', color: '#ffffff', align: 'left', bold: true },
  groups: [
    group('内容', [prop('text', '文字 ({項目名} で数値を埋め込み)', 'textarea')]),
    ...TEXT_STYLE, ...BONUS_COLOR, ...COMMON_STYLE,
  ],
};

const status = {
  name: '状態表示',
  icon: '◉',
  defaults: {
    normalText: '', bigText: 'BIG BONUS', regText: 'REG BONUS', ctText: '', stopText: '',
    normalColor: '#ffffff', bigColor: '#ff3030', regColor: '#30a0ff', ctColor: '#ffcc00',
    blink: true, font: IMPACT,
  },
  groups: [
    group('内容', [
      t('normalText', '通常時の文字'),
      t('bigText', 'BIG中の文字'),
      t('regText', 'REG中の文字'),
      t('ctText', 'CT中の文字 (空=CT名+中)'),
      t('stopText', '集計停止中の文字'),
      c('normalColor', '通常時の色'),
      c('ctColor', 'CT中の色'),
    ]),
    ...TEXT_STYLE_NO_COLOR, ...BONUS_COLOR, ...COMMON_STYLE, ...MOTION_STYLE,
  ],
};

const graph = {
  name: 'グラフ',
  icon: '📈',
  defaults: {
    mode: 'slump', tabs: false, plotBg: '#f0f0f0', lineColor: '#111111', lineWidth: 1.2,
    gridColor: '#9a9a9a', axisColor: '#000000', axisFont: 'Impact, "Arial Narrow", sans-serif',
    axisSize: 26, colorBonus: false, bigLine: '#e01010', regLine: '#1050e0', ctLine: '#d0a000',
    marks: true, markSize: 4, yMin: 0, yMax: 0, xMax: 0, bucket: 100, maxBars: 60,
    barBig: '#e01010', barReg: '#1050e0', barCt: '#d0a000', tabBg: '#d8d8d8', tabColor: '#000000',
    tabActive: '#ffffff', bg: '#ffffff', showAxis: true, showLegend: false, fillArea: false,
    fillPlus: 'rgba(255,60,60,0.25)', fillMinus: 'rgba(60,120,255,0.25)', drawIn: false,
  },
  groups: [
    group('内容', [
      s('mode', 'グラフの種類', GRAPH_MODES.map((m) => [m.key, m.label])),
      b('tabs', '切替タブを表示 (操作画面用)'),
      b('colorBonus', 'ボーナス中を色分け'),
      b('marks', '入賞マークを表示'),
      n('markSize', 'マークの大きさ'),
      b('fillArea', 'プラス/マイナスを塗る'),
      b('drawIn', '新しい線を描き足して見せる'),
    ]),
    group('色', [
      b('plotGrad', 'グラフ内をグラデーション'),
      t('plotGradColors', 'グラデーション色(上→下,カンマ区切り)'),
      n('plotGradAlpha', 'グラデーション不透明度(0-1)'),
      c('axisColor', '目盛りの色'),
      c('plotBg', 'グラフ内の背景'),
      c('gridColor', '補助線の色'),
      c('lineColor', '線の色'),
      n('lineWidth', '線の太さ', { step: 0.1 }),
      c('bigLine', 'BIG中の線'),
      c('regLine', 'REG中の線'),
      c('ctLine', 'CT中の線'),
      c('fillPlus', 'プラス域の塗り'),
      c('fillMinus', 'マイナス域の塗り'),
      c('barBig', '棒 BIG'),
      c('barReg', '棒 REG'),
      c('barCt', '棒 CT'),
      c('tabBg', 'タブの色'),
      c('tabActive', '選択中タブの色'),
      c('tabColor', 'タブ文字色'),
    ]),
    group('軸', [
      n('yMin', '縦軸 最小 (0/0=自動)'),
      n('yMax', '縦軸 最大'),
      n('xMax', '横軸 最大G (0=自動)'),
      n('bucket', '分布の区切りG'),
      n('maxBars', 'ボーナス間の本数'),
      b('showAxis', '目盛りを表示'),
      b('showLegend', '凡例を表示'),
      f('axisFont', '目盛りフォント'),
      n('axisSize', '目盛り文字サイズ'),
    ]),
    ...COMMON_STYLE,
  ],
};

const history = {
  name: '履歴表',
  icon: '☰',
  defaults: {
    columns: 'no,g,type,gain,ren,totalG,counter,rate,bizRate,money,bbProb,rbProb,ctProb,combProb',
    rows: 12, newestFirst: true, includeCT: true, bg: '#000000', headerBg: '#ffffff',
    headerColor: '#000000', bigText: '#ff3030', regText: '#30a0ff', ctText: '#ffcc00', numColor: '',
    gridColor: '#555555', font: '"MS Gothic", monospace', fontSize: 13, headerSize: 13, bold: false,
    highlightLast: true, lastBg: 'rgba(255,255,255,0.12)', colWidths: '', minFontSize: 12,
  },
  groups: [
    group('内容', [
      prop('columns', '列 (順番どおり)', 'columns'),
      n('rows', '表示行数'),
      b('newestFirst', '新しい順'),
      b('includeCT', 'CTも表示'),
      b('highlightLast', '最新行を強調'),
      t('colWidths', '列幅の比率 (カンマ区切り)'),
      f('font', 'フォント'),
      n('fontSize', '文字サイズ'),
      n('headerSize', '見出しサイズ'),
      n('minFontSize', '収まらないときの最小文字サイズ'),
      b('bold', '太字'),
      c('bigText', 'BIG行の文字色'),
      c('regText', 'REG行の文字色'),
      c('ctText', 'CT行の文字色'),
      c('numColor', 'No列の色 (空=行と同じ)'),
      c('headerBg', '見出し背景'),
      c('headerColor', '見出し文字色'),
      c('gridColor', '罫線の色'),
      c('lastBg', '最新行の背景'),
    ]),
    ...COMMON_STYLE,
  ],
};

const payout = {
  name: '入賞分析',
  icon: '%',
  defaults: {
    rows: '1-15,BB,RB', hideZeroRows: false, showMark: true, showCount: true, showProb: true,
    showPct: true, showCd: true, showHeader: true, bg: '#ece9d8', textColor: '#000000',
    cellBg: '#ffffff', labelBg: '#d4d0c8', gridColor: '#808080', font: '"Meiryo", sans-serif',
    fontSize: 12, bold: false, imgMode: 'none', imgSize: 0, minFontSize: 12,
  },
  groups: [
    group('内容', [
      t('rows', '行 (例 1-15,16,BB,RB)'),
      b('hideZeroRows', '0回の行を隠す'),
      b('showHeader', '総回数/ベース値を表示'),
      b('showMark', 'マーク色を表示'),
      b('showCount', '回数'),
      b('showProb', '確率'),
      b('showPct', '割合'),
      b('showCd', 'カウントダウン'),
      s('imgMode', '役の画像', [['none', '表示しない'], ['left', '画像＋文字'], ['only', '画像のみ']]),
      n('imgSize', '画像の大きさ (0=自動)'),
      f('font', 'フォント'),
      n('fontSize', '文字サイズ'),
      n('minFontSize', '収まらないときの最小文字サイズ'),
      b('bold', '太字'),
      c('textColor', '文字色'),
      c('cellBg', 'セル背景'),
      c('labelBg', 'ラベル背景'),
      c('gridColor', '罫線の色'),
    ]),
    ...COMMON_STYLE,
  ],
};

const meter = {
  name: 'レベルメーター',
  icon: '▮',
  defaults: {
    step: 50, dir: 'nowLeft', countMode: 'floor', maxG: 1500, cols: 10, showCurrent: true,
    includeCT: false, th1: 500, th2: 1000, c1: '#2fd6ff', c2: '#ffd23a', c3: '#ff3b3b',
    offColor: 'rgba(255,255,255,0.08)', segGap: 2, showValue: true, showType: true,
    showScale: true, showRen: true, renColor: '#ffd23a', bigBar: true, bigBarColor: '#ff1e1e',
    bigBarWidth: 5, valueSize: 0, font: '"Arial Black", "Meiryo", sans-serif', axisColor: '#bfbfbf',
    bigText: '#ff5a5a', regText: '#ffad4d', ctText: '#c58cff', curText: '#ffffff',
    bg: 'transparent', padding: 0,
  },
  groups: [
    group('内容', [
      n('step', '1メモリのゲーム数'),
      s('countMode', '目盛りの数え方', [
        ['floor', '満了した数 (1〜99G=1, 100〜149G=2…)'], ['ceil', '始まった数 (1〜50G=1, 51〜100G=2…)'],
      ]),
      n('maxG', 'メーターの最大G'),
      n('cols', '表示する本数 (過去分)'),
      s('dir', '並べ始める位置', [
        ['nowLeft', '「現在」を左端に固定し、その右に新しい順'], ['ltr', '左から (いっぱいになったら左へ送る)'],
        ['rtl', '右から (右端が現在)'],
      ]),
      b('showCurrent', '現在のゲーム数も表示'),
      b('includeCT', 'CT(AT)も1本に数える'),
      n('th1', '色の区切り1 (G)'),
      n('th2', '色の区切り2 (G)'),
      c('c1', '区切り1までの色'),
      c('c2', '区切り1〜2の色'),
      c('c3', '区切り2より上の色'),
      c('offColor', '消灯メモリの色'),
      n('segGap', 'メモリの隙間'),
      b('bigBar', 'BIGの下に横線'),
      c('bigBarColor', 'BIGの横線の色'),
      n('bigBarWidth', 'BIGの横線の太さ'),
      b('showValue', 'ゲーム数を上に表示'),
      b('showType', '種別(B/R)を下に表示'),
      b('showScale', '区切り線と目盛り'),
      b('showRen', '連チャン数を下に表示'),
      c('renColor', '連チャン表示の色'),
      f('font', 'フォント'),
      n('valueSize', '文字サイズ (0=自動)'),
      c('axisColor', '目盛りの色'),
      c('bigText', 'BIGの文字色'),
      c('regText', 'REGの文字色'),
      c('ctText', 'CTの文字色'),
      c('curText', '現在の文字色'),
    ]),
    ...COMMON_STYLE,
  ],
};

const machinebox = {
  name: 'メーカー名＋機種名',
  icon: '🎰',
  defaults: {
    arrange: 'stack', makerRatio: 38, makerColor: '#cfd6e6', nameColor: '#ffffff',
    makerFont: DEFAULT_FONT, font: DEFAULT_FONT, bold: true, align: 'center', outline: 2,
    outlineColor: '#000000', glow: 0, glowColor: '#ffffff', emptyText: '', bg: 'rgba(7,8,13,0.82)',
    borderColor: '#d9d9d9', borderWidth: 3, radius: 14, padding: 8, showIn: 'hasMachine',
  },
  groups: [
    group('内容', [
      s('arrange', '並べ方', [
        ['stack', 'メーカー名を上・機種名を下'], ['inline', '横一列（メーカー名 機種名）'], ['name', '機種名だけ'],
      ]),
      n('makerRatio', 'メーカー名の高さ(%)（上下のとき）'),
      t('emptyText', '機種未設定のときの文字'),
      c('makerColor', 'メーカー名の色'),
      c('nameColor', '機種名の色'),
      f('makerFont', 'メーカー名のフォント'),
      f('font', '機種名のフォント'),
      b('bold', '太字'),
      s('align', '横位置', ALIGN),
      n('outline', '文字の縁取り幅'),
      c('outlineColor', '縁取りの色'),
      n('glow', '発光(ぼかし)'),
      c('glowColor', '発光の色'),
    ]),
    ...COMMON_STYLE,
  ],
};

const gcd = {
  name: 'G数カウントダウン',
  icon: '⏬',
  defaults: {
    title: '', titleSize: 0, titleColor: '#ffcc00', showImg: true, font: 'DSEG7', color: '#fff36a',
    glow: 12, glowColor: '#ffcc00', ghost: true, ghostColor: 'rgba(255,220,0,0.08)', gap: 8,
    bg: 'rgba(10,8,0,0.82)', borderColor: '#ffcc00', borderWidth: 4, radius: 16, padding: 8,
    showIn: 'gcdOn',
  },
  groups: [
    group('内容', [
      t('title', '見出し (空=設定の表示名)'),
      b('showImg', '入賞した役の画像を表示'),
      n('titleSize', '見出しサイズ (0=自動)'),
      c('titleColor', '見出しの色'),
      n('gap', '画像と数字の間隔'),
      f('font', '数字のフォント'),
      c('color', '数字の色'),
      n('glow', '発光(ぼかし)'),
      c('glowColor', '発光の色'),
      b('ghost', '7セグの消灯部を表示'),
      c('ghostColor', '消灯部の色'),
    ]),
    ...COMMON_STYLE,
  ],
};

const TENJO_REG = '② 最終ボーナスが REG のとき';
const TENJO_BIG = '③ 最終ボーナスが BIG のとき';
const TENJO_CYCLE = '④ 周期天井';

const tenjo = {
  name: '天井カウンター',
  icon: '⛰',
  defaults: {
    ...SB_DEF,
    title: '天井まで', tenjo: 0, tenjoBig: true, tenjoReg: true, tenjoAfterBig: 0, tenjoAfterReg: 0,
    tenjoCycle: 0, cycleBigOnly: false, cycleOver: false, minus: true, unit: '', nearG: 100,
    nearColor: '#ff3b3b', reachText: '天井', color: '#22ff44', ghost: true,
    ghostColor: 'rgba(255,255,255,0.08)', tag: '天井', tagBg: '#2ed3fc', borderColor: '#2ed3fc',
  },
  groups: [
    group('① 天井ゲーム数（BIG・REG 共通・毎回リセット）', [n('tenjo', '天井ゲーム数（ボーナスのたびにリセット）')]),
    group(TENJO_REG, [
      b('tenjoReg', 'REG で天井のゲーム数をリセットする'),
      n('tenjoAfterReg', 'REG 後だけ天井ゲーム数を変える（ふつうは 0 = ①を使う）'),
    ]),
    group(TENJO_BIG, [
      b('tenjoBig', 'BIG で天井のゲーム数をリセットする'),
      n('tenjoAfterBig', 'BIG 後だけ天井ゲーム数を変える（ふつうは 0 = ①を使う）'),
    ]),
    group(TENJO_CYCLE, [
      n('tenjoCycle', '周期天井ゲーム数（0 = 使わない。使うと①〜③は使いません）'),
      b('cycleBigOnly', '届いたあとは BIG でだけリセット（REG ではリセットしない）'),
      b('cycleOver', '周期に届いたあとは、超えたゲーム数を表示（+15）'),
    ]),
    group('表示', [
      b('minus', '－符号を付けてカウントダウン表示（-523）'),
      n('nearG', '残りがこのG数以下で色を変える (0=変えない)'),
      c('nearColor', '天井間近の数字の色'),
      t('reachText', '天井に達したときの文字 (空=0)'),
      t('title', '見出し (空=なし)'),
      t('unit', '数字の後ろの単位 (空=なし)'),
    ]),
    ...SB_STYLE, ...MOTION_STYLE,
  ],
};

const slumpinfo = {
  name: '最大ハマり枚数・最高差枚',
  icon: '📉',
  defaults: {
    title: '本日のグラフ', showHamari: true, hamariLabel: '最大ハマり', hamariMinus: true, showMax: true,
    maxLabel: '最高差枚', showMin: false, minLabel: '最低差枚', unit: '枚',
    ...SB_DEF,
  },
  groups: [
    group('内容', [
      b('showHamari', '最大ハマり枚数を表示'),
      t('hamariLabel', '最大ハマりの見出し'),
      b('hamariMinus', '最大ハマりに－符号を付ける'),
      b('showMax', '最高差枚（グラフの最上部）を表示'),
      t('maxLabel', '最高差枚の見出し'),
      b('showMin', '最低差枚（グラフの最下部）を表示'),
      t('minLabel', '最低差枚の見出し'),
      t('title', '全体の見出し (空=なし)'),
      t('unit', '数字の後ろの単位'),
    ]),
    ...SB_STYLE, ...MOTION_STYLE,
  ],
};

const rendiff = {
  name: '連チャン中の差枚数',
  icon: '🔥',
  defaults: {
    title: '', showRen: true, unit: '枚', onlyRen: false,
    ...SB_DEF,
    tag: '連チャン中の差枚', tagBg: '#ff8c1a', borderColor: '#ff8c1a',
  },
  groups: [
    group('内容', [
      t('title', '見出し (空=なし)'),
      b('showRen', '見出しに連数を付ける（5連中）'),
      b('onlyRen', '2連以上のときだけ表示'),
      t('unit', '数字の後ろの単位'),
    ]),
    ...SB_STYLE, ...MOTION_STYLE,
  ],
};

const setting = {
  name: '設定推測',
  icon: '⑥',
  defaults: {
    title: '設定推測', showExpected: true, expectedLabel: '期待設定', decimals: 1, bestMark: '★',
    nameSuffix: '', font: DEFAULT_FONT, fontSize: 0, bold: true, textColor: '#ffffff',
    barColor: '#2fd6ff', bestColor: '#ffd23a', trackColor: 'rgba(255,255,255,0.12)',
    titleColor: '#ffd23a', motion: true, bg: 'rgba(7,8,13,0.82)', borderColor: '#d9d9d9',
    borderWidth: 2, radius: 10, padding: 8,
  },
  groups: [
    group('内容', [
      t('title', '見出し (空=なし)'),
      b('showExpected', '期待設定（平均）を表示'),
      t('expectedLabel', '期待設定の見出し'),
      n('decimals', '％の小数点以下の桁'),
      t('bestMark', '最も有力な設定の印'),
      t('nameSuffix', '設定名の後ろの文字'),
      b('motion', 'バーを動かして変える'),
    ]),
    group('文字・色', [
      f('font', 'フォント'),
      n('fontSize', '文字サイズ (0=自動)'),
      b('bold', '太字'),
      c('textColor', '文字色'),
      c('titleColor', '見出しの色'),
      c('barColor', 'バーの色'),
      c('bestColor', '最も有力な設定のバーの色'),
      c('trackColor', 'バーの下地の色'),
    ]),
    ...COMMON_STYLE,
  ],
};

const rankboard = {
  name: 'ランキング表',
  icon: '🏆',
  defaults: {
    metric: 'diff', scope: 'all', period: 'day', rows: 10, title: '', showPref: true, showTeam: false,
    highlightMe: true, meRow: true, showUpdated: false, font: DEFAULT_FONT, fontSize: 0, bold: true,
    titleColor: '#ffd23a', titleBg: 'rgba(0,0,0,0.35)', headerBg: 'rgba(255,255,255,0.14)',
    headerColor: '#ffffff', showHeader: true, textColor: '#ffffff', plusColor: '#ff6b6b',
    minusColor: '#5aa9ff', top1: '#ffd700', top2: '#d0d6de', top3: '#e3a160',
    meBg: 'rgba(255,210,58,0.28)', meColor: '#ffffff', gridColor: 'rgba(255,255,255,0.18)',
    bg: 'rgba(7,8,13,0.82)', borderColor: '#d9d9d9', borderWidth: 2, radius: 10, padding: 6,
  },
  groups: [
    group('内容', [
      s('metric', 'ランキングの種類', [['diff', '差枚'], ['games', '総回転'], ['bonus', 'ボーナス回数'], ['hamari', '最大ハマり']]),
      s('period', '期間', [['day', '今日'], ['month', '今月'], ['all', '累計']]),
      s('scope', '範囲', [
        ['all', '全国'], ['pref', '自分の都道府県'], ['mymodel', 'この台の機種（機種別）'], ['team', 'チーム対抗'],
        ['prefvs', '都道府県対抗'],
      ]),
      n('rows', '表示する人数'),
      t('title', '見出し (空=自動・「-」で非表示)'),
      b('showHeader', '列の見出しを表示'),
      b('showPref', '都道府県を表示'),
      b('showTeam', 'チーム名を表示'),
      b('highlightMe', '自分の行を強調'),
      b('meRow', '圏外のとき自分の順位を最下行に'),
      b('showUpdated', '更新時刻を表示'),
      f('font', 'フォント'),
      n('fontSize', '文字サイズ (0=自動)'),
      b('bold', '太字'),
      c('titleColor', '見出しの色'),
      c('titleBg', '見出しの背景'),
      c('headerColor', '列見出しの文字色'),
      c('headerBg', '列見出しの背景'),
      c('textColor', '文字色'),
      c('plusColor', '差枚プラスの色'),
      c('minusColor', '差枚マイナスの色'),
      c('top1', '1位の色'),
      c('top2', '2位の色'),
      c('top3', '3位の色'),
      c('meBg', '自分の行の背景'),
      c('meColor', '自分の行の文字色'),
      c('gridColor', '罫線の色'),
    ]),
    ...COMMON_STYLE,
  ],
};

const image = {
  name: '画像',
  icon: '🖼',
  defaults: { src: '/medals.svg', fit: 'contain', bg: 'transparent', padding: 0, showIn: 'always' },
  groups: [
    group('内容', [
      prop('src', '画像', 'image'),
      s('fit', '収め方', [['contain', '全体を表示'], ['cover', '枠いっぱい(切取)'], ['fill', '引き伸ばし']]),
    ]),
    ...COMMON_STYLE,
  ],
};

const box = {
  name: '枠・パネル',
  icon: '▭',
  defaults: { bg: 'rgba(0,0,0,0.5)', borderColor: '#888888', borderWidth: 1, radius: 6 },
  groups: [...COMMON_STYLE, ...BONUS_BG_STYLE, ...MOTION_STYLE],
};

const alert = {
  name: 'お知らせ（配信用）',
  icon: '📣',
  defaults: ALERT_DEF,
  groups: ALERT_GROUPS,
};

/** The widget types in palette order. */
export const WDEF = {
  value, label, status, graph, history, payout, meter, machinebox, gcd, tenjo, slumpinfo, rendiff,
  setting, rankboard, image, box, alert,
};

/** The type keys in palette order. */
export const WIDGET_TYPES = Object.keys(WDEF);

/** The type's definition, or null for a key that is not a widget type. */
export function widgetType(type) {
  return typeof type === 'string' && Object.prototype.hasOwnProperty.call(WDEF, type) ? WDEF[type] : null;
}

/** Every property key the type lists, in editor order. */
export function typeKeys(type) {
  const def = widgetType(type);
  return def ? def.groups.flatMap((g) => g.props.map((p) => p.key)) : [];
}
