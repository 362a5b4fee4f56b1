// The alert widget's defaults and property groups: per toast kind a switch, a text template (the
// field catalogue plus the event's own fields), colours, a duration, an entrance and a sound of
// the data folder's effect sounds; then when the events fire, the sound volume and the text.

import { DEFAULT_FONT } from './fonts.js';
import { ENTRANCES } from './motion.js';
import { COMMON_STYLE, group, prop } from './widget-props.js';

// [kind, editor title, template, text colour, background, event fields the template may use]
const KINDS = [
  ['start', 'ボーナス開始', '{type} 突入！ {machine}', '#ffffff', 'rgba(210,20,40,0.92)', '{type} {machine} {ren}'],
  ['end', 'ボーナス終了', '{type} 終了 {gain}枚（{ren}連）', '#ffffff', 'rgba(20,24,40,0.92)', '{type} {gain} {ren} {machine}'],
  ['chain', '連チャン', '{ren}連 達成！', '#222222', 'rgba(255,210,58,0.95)', '{ren} {type} {machine}'],
  ['near', '天井間近', '天井まで 残り{left}G', '#ffffff', 'rgba(230,90,0,0.92)', '{left} {machine}'],
  ['high', '本日最高差枚', '本日最高 {high}枚 更新！', '#ffffff', 'rgba(10,140,70,0.92)', '{high} {machine}'],
  ['cd', 'カウントダウン終了', '{name} 到達！', '#222222', 'rgba(255,236,90,0.95)', '{name} {machine}'],
];

const ENTER_OF = { start: 'zoom', end: 'slide', chain: 'flash', near: 'slide', high: 'zoom', cd: 'flash' };

/** The alert's defaults (over the base defaults). */
export const ALERT_DEF = {
  ...Object.fromEntries(KINDS.flatMap(([k, , text, color, bg]) => [
    [k + 'On', true], [k + 'Text', text], [k + 'Color', color], [k + 'Bg', bg], [k + 'Ms', 3500],
    [k + 'Enter', ENTER_OF[k]], [k + 'Sound', ''],
  ])),
  chainEvery: 5, chainFrom: 5, nearG: 100, highStep: 500, tenjo: 0, tenjoBig: true, tenjoReg: true,
  tenjoAfterBig: 0, tenjoAfterReg: 0, tenjoCycle: 0, cycleBigOnly: false, volume: 0.8,
  font: DEFAULT_FONT, bold: true, fontSize: 0, toastRadius: 14, bg: 'transparent', padding: 0,
};

/** The alert's editor groups. */
export const ALERT_GROUPS = [
  ...KINDS.map(([k, title, , , , fields]) => group(title, [
    prop(k + 'On', '表示する', 'bool'),
    prop(k + 'Text', '文字 ({項目名} と ' + fields + ')', 'textarea'),
    prop(k + 'Color', '文字色', 'color'),
    prop(k + 'Bg', '背景色', 'color'),
    prop(k + 'Ms', '表示する長さ(ms)', 'number'),
    prop(k + 'Enter', '登場のしかた', 'select', { options: ENTRANCES }),
    prop(k + 'Sound', '効果音 (SE フォルダのファイル・空=なし)', 'sound'),
  ])),
  group('知らせる条件', [
    prop('chainFrom', '連チャンを知らせ始める連数', 'number'),
    prop('chainEvery', '連チャンを知らせる間隔(連)', 'number'),
    prop('nearG', '天井間近とする残りG', 'number'),
    prop('tenjo', '天井ゲーム数 (0=天井間近を知らせない)', 'number'),
    prop('tenjoBig', 'BIG で天井のゲーム数をリセット', 'bool'),
    prop('tenjoReg', 'REG で天井のゲーム数をリセット', 'bool'),
    prop('tenjoCycle', '周期天井ゲーム数 (0=使わない)', 'number'),
    prop('highStep', '最高差枚を知らせる間隔(枚)', 'number'),
  ]),
  group('音と文字', [
    prop('volume', '効果音の音量(0-1)', 'number', { step: 0.05 }),
    prop('font', 'フォント', 'font'),
    prop('fontSize', '文字サイズ (0=自動)', 'number'),
    prop('bold', '太字', 'bool'),
    prop('toastRadius', 'お知らせの角の丸み', 'number'),
  ]),
  ...COMMON_STYLE,
];
