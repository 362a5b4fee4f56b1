// Visibility conditions of a widget (`showIn`): a widget whose condition fails keeps its place
// but is not shown. The editor shows every widget.

import { obj } from './values.js';

export const SHOW_IN = [
  { key: 'always', label: '常に' },
  { key: 'bonus', label: 'ボーナス中のみ' },
  { key: 'big', label: 'BIG中のみ' },
  { key: 'reg', label: 'REG中のみ' },
  { key: 'normal', label: '通常時のみ' },
  { key: 'ct', label: 'CT中のみ' },
  { key: 'running', label: '集計中のみ' },
  { key: 'gcd', label: 'G数カウントダウン中のみ' },
  { key: 'hasMachine', label: '機種を選んでいるときのみ' },
  { key: 'gcdOn', label: 'G数カウンター点灯中のみ（点灯のみ含む）' },
];

/** Whether the condition holds for a statistics snapshot; an unknown condition always holds. */
export function showInMet(cond, stats) {
  const s = obj(stats);
  const phase = typeof s.phase === 'string' && s.phase !== '' ? s.phase : 'normal';
  switch (cond) {
    case 'bonus': return phase !== 'normal';
    case 'big': return phase === 'big';
    case 'reg': return phase === 'reg';
    case 'normal': return phase === 'normal' && s.inCT !== true;
    case 'ct': return s.inCT === true;
    case 'running': return s.running === true;
    case 'gcd': return typeof s.gcdLeft === 'number' && s.gcdLeft > 0;
    case 'hasMachine': return typeof s.machineName === 'string' && s.machineName !== '';
    case 'gcdOn': return s.gcdOn === true;
    default: return true;
  }
}
