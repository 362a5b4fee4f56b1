// The console's first-start welcome: shown while the core says nothing was ever counted in its
// data folder, with three ways to begin. Texts and the demo's connection record.
import { obj } from './values.js';
import { connForm, connRecord } from './console-comm.js';

export const WELCOME_TITLE = 'ようこそ';
export const WELCOME_TEXT = 'まだ一度も集計していません。はじめ方を選んでください。最初の集計が記録されると、この案内は出なくなります。';
export const WELCOME_ACTIONS = [
  { action: 'demo', label: 'デモを試す', note: '1台目をデモ（模擬データ）で動かして集計を始めます' },
  { action: 'comm', label: 'ボードを接続', note: 'RX-Q7 のポートや BLE を選びます' },
  { action: 'obs', label: 'OBSに追加', note: '配信ソフトに貼るURLを表示します' },
];

/** True when the info says the welcome is due. */
export const welcomeDue = (info) => obj(info).welcome === true;

/** Machine 1's connection record with the demo turned on, the rest as configured. */
export function demoRecord(info) {
  return { ...connRecord(connForm(info, 1)), demo: true };
}
