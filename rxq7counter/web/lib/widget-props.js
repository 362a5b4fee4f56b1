// Shared property groups of the widget types: the base defaults every widget starts from, the
// frame, text, title and bonus-colour groups, and the stat-box group of the ceiling, slump and
// chain boxes. A property is { key, label, kind } with `options` ([value, label] pairs) for a
// select and `step` for a fine-grained number. Kinds: color, number, bool, text, textarea,
// select, font, field, image, columns (the history table's column list).

import { DEFAULT_FONT } from './fonts.js';
import { SHOW_IN } from './show-in.js';
import { ENTRANCES } from './motion.js';

const IMPACT = 'Impact, "Arial Black", sans-serif';

/** A property descriptor. */
export function prop(key, label, kind, extra) {
  return { key, label, kind, ...extra };
}

/** An editor group: a title and its properties in order. */
export function group(title, props) {
  return { title, props };
}

/** Defaults applied to every widget type before its own. */
export const BASE_DEF = {
  bg: 'transparent',
  borderColor: '#000000',
  borderWidth: 0,
  radius: 0,
  padding: 2,
  opacity: 1,
  shadow: '',
  font: DEFAULT_FONT,
  fontSize: 0,
  bold: true,
  italic: false,
  color: '#ffffff',
  align: 'center',
  valign: 'middle',
  outline: 0,
  outlineColor: '#000000',
  glow: 0,
  glowColor: '#ffffff',
  ghost: false,
  ghostColor: 'rgba(255,255,255,0.12)',
  title: '',
  titlePos: 'none',
  titleSize: 14,
  titleFont: DEFAULT_FONT,
  titleColor: '#ffffff',
  titleBg: 'transparent',
  titleBold: true,
  titleRatio: 0,
  bigColor: '',
  regColor: '',
  bigBg: '',
  regBg: '',
  blink: false,
  showIn: 'always',
  titleAlign: 'center',
  enter: 'none',
  enterMs: 600,
  glowPulses: 0,
  pulseColor: '#ffd23a',
};

const ALIGN = [['left', '左'], ['center', '中央'], ['right', '右']];
const VALIGN = [['top', '上'], ['middle', '中央'], ['bottom', '下']];

/** The frame group: "枠・背景", with the visibility condition as its own group "表示条件". */
export const COMMON_STYLE = [
  group('枠・背景', [
    prop('bg', '背景色', 'color'),
    prop('borderColor', '枠線の色', 'color'),
    prop('borderWidth', '枠線の太さ', 'number'),
    prop('radius', '角の丸み', 'number'),
    prop('padding', '内側の余白', 'number'),
    prop('shadow', '影', 'select', { options: [['', 'なし'], ['soft', 'ぼかし影'], ['hard', 'くっきり影']] }),
    prop('opacity', '不透明度(0-1)', 'number', { step: 0.05 }),
  ]),
  group('表示条件', [
    prop('showIn', '表示するとき', 'select', { options: SHOW_IN.map((s) => [s.key, s.label]) }),
  ]),
];

const TEXT_PROPS = [
  prop('font', 'フォント', 'font'),
  prop('fontSize', '文字サイズ (0=自動)', 'number'),
  prop('bold', '太字', 'bool'),
  prop('italic', '斜体', 'bool'),
  prop('color', '文字色', 'color'),
  prop('align', '横位置', 'select', { options: ALIGN }),
  prop('valign', '縦位置', 'select', { options: VALIGN }),
  prop('outline', '文字の縁取り幅', 'number'),
  prop('outlineColor', '縁取りの色', 'color'),
  prop('glow', '発光(ぼかし)', 'number'),
  prop('glowColor', '発光の色', 'color'),
  prop('ghost', '7セグの消灯部を表示', 'bool'),
  prop('ghostColor', '消灯部の色', 'color'),
];

/** The text group "文字". */
export const TEXT_STYLE = [group('文字', TEXT_PROPS)];

/** The text group without the text colour (the status word has a colour per state). */
export const TEXT_STYLE_NO_COLOR = [group('文字', TEXT_PROPS.filter((p) => p.key !== 'color'))];

/** The title group "見出し". */
export const TITLE_STYLE = [
  group('見出し', [
    prop('title', '見出し文字', 'text'),
    prop('titlePos', '見出しの位置', 'select', {
      options: [['none', '表示しない'], ['top', '上'], ['left', '左'], ['bottom', '下'], ['right', '右']],
    }),
    prop('titleSize', '見出しサイズ', 'number'),
    prop('titleFont', '見出しフォント', 'font'),
    prop('titleColor', '見出しの色', 'color'),
    prop('titleBg', '見出しの背景', 'color'),
    prop('titleBold', '見出し太字', 'bool'),
    prop('titleAlign', '見出しの横位置', 'select', { options: ALIGN }),
    prop('titleRatio', '見出しの幅/高さ(%)', 'number'),
  ]),
];

const BONUS_BG = [
  prop('bigBg', 'BIG中の背景色', 'color'),
  prop('regBg', 'REG中の背景色', 'color'),
  prop('ctBg', 'AT(CT)中の背景色', 'color'),
  prop('blink', 'ボーナス中に点滅', 'bool'),
];

/** The bonus colour group "ボーナス中". */
export const BONUS_COLOR = [
  group('ボーナス中', [
    prop('bigColor', 'BIG中の文字色', 'color'),
    prop('regColor', 'REG中の文字色', 'color'),
    ...BONUS_BG,
  ]),
];

/** The background part of the bonus colours, for the plain panel. */
export const BONUS_BG_STYLE = [group('ボーナス中', BONUS_BG)];

/** Defaults of the stat boxes (ceiling, slump and chain boxes). */
export const SB_DEF = {
  font: 'DSEG7',
  color: '#ffffff',
  plusColor: '#ff5a5a',
  minusColor: '#4da3ff',
  labelFont: DEFAULT_FONT,
  labelColor: '#ffffff',
  titleColor: '#ffd23a',
  titleSize: 18,
  tag: '',
  tagBg: '#2ed3fc',
  tagColor: '#ffffff',
  tagSize: 0,
  tagFont: IMPACT,
  tagBold: false,
  tagItalic: true,
  tagLetter: 0,
  tagOutline: 1.5,
  tagOutlineColor: 'rgba(0,0,0,0.61)',
  tagGlow: 0,
  tagGlowColor: '#ffffff',
  tagBorderWidth: 0,
  tagBorderColor: '#ffffff',
  tagRadius: -1,
  tagPadX: 0,
  tagPadY: 0,
  tagShadow: false,
  tagX: 0,
  tagY: 0,
  bold: true,
  outline: 0,
  outlineColor: '#000000',
  glow: 0,
  glowColor: '#ffffff',
  ghost: false,
  ghostColor: 'rgba(255,255,255,0.08)',
  bg: 'rgba(7,8,13,0.82)',
  borderColor: '#d9d9d9',
  borderWidth: 2,
  radius: 10,
  padding: 6,
};

/** The stat-box groups "文字" and "左上の飾り", then the frame. */
export const SB_STYLE = [
  group('文字', [
    prop('font', '数字のフォント', 'font'),
    prop('color', '数字の色（0・天井）', 'color'),
    prop('plusColor', 'プラスの色', 'color'),
    prop('minusColor', 'マイナスの色', 'color'),
    prop('labelFont', '見出しのフォント', 'font'),
    prop('labelColor', '項目名の色', 'color'),
    prop('titleColor', '見出しの色', 'color'),
    prop('titleSize', '見出しの文字サイズ (0=自動)', 'number'),
    prop('bold', '太字', 'bool'),
    prop('outline', '文字の縁取り幅', 'number'),
    prop('outlineColor', '縁取りの色', 'color'),
    prop('glow', '発光(ぼかし)', 'number'),
    prop('glowColor', '発光の色', 'color'),
    prop('ghost', '7セグの消灯部を表示', 'bool'),
    prop('ghostColor', '消灯部の色', 'color'),
  ]),
  group('左上の飾り', [
    prop('tag', '左上の飾り文字（空=なし）', 'text'),
    prop('tagBg', '飾りの背景色', 'color'),
    prop('tagColor', '飾りの文字色', 'color'),
    prop('tagSize', '飾りの文字サイズ (0=自動)', 'number'),
    prop('tagFont', '飾りのフォント', 'font'),
    prop('tagBold', '飾りを太字', 'bool'),
    prop('tagItalic', '飾りを斜体（イタリック）', 'bool'),
    prop('tagLetter', '飾りの文字間隔', 'number'),
    prop('tagOutline', '飾りの文字の縁取り幅', 'number'),
    prop('tagOutlineColor', '飾りの縁取りの色', 'color'),
    prop('tagGlow', '飾りの文字の発光(ぼかし)', 'number'),
    prop('tagGlowColor', '飾りの発光の色', 'color'),
    prop('tagBorderWidth', '飾りの枠線の太さ', 'number'),
    prop('tagBorderColor', '飾りの枠線の色', 'color'),
    prop('tagRadius', '飾りの角の丸み (-1=自動)', 'number'),
    prop('tagPadX', '飾りの左右の余白 (0=自動)', 'number'),
    prop('tagPadY', '飾りの上下の余白', 'number'),
    prop('tagShadow', '飾りに影を付ける', 'bool'),
    prop('tagX', '飾りの位置 横ずらし（＋で右）', 'number'),
    prop('tagY', '飾りの位置 縦ずらし（＋で下）', 'number'),
  ]),
  ...COMMON_STYLE,
];

/** The motion group "動き": the entrance when a bonus (BIG, REG, CT) starts and the frame's glow pulses. */
export const MOTION_STYLE = [
  group('動き', [
    prop('enter', 'ボーナス開始時の登場', 'select', { options: ENTRANCES }),
    prop('enterMs', '登場の長さ(ms)', 'number'),
    prop('glowPulses', 'ボーナス開始時に光る回数 (0=なし)', 'number'),
    prop('pulseColor', '光の色', 'color'),
  ]),
];

/** The counting group of value widgets: the number moves from the old value to the new one. */
export const COUNT_STYLE = [
  group('数字の動き', [
    prop('count', '値が変わったら数えて動かす', 'bool'),
    prop('countMs', '数える長さ(ms, 最大400)', 'number'),
  ]),
];
