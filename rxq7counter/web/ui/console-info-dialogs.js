// The console's short dialogs: help, version information and quitting.
import { appName } from '../lib/console-toolbar.js';
import { str } from '../lib/values.js';
import { api } from './api.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

const HELP = [
  ['つなぐ', '［通信］→［通信設定（COMポート・デモ）…］で RX-Q7 のポート（BLE のときは「BLE接続」）を選び、［接続］します。実機がなくても「デモ（模擬データ）」で動かせます。'],
  ['集計する', 'ツールバーの「集計開始(S)」か、キーボードの S キーで集計を始めます。もう一度押すと止まります。新しい日は［ファイル］→［新規集計（データクリア）］から始めます。'],
  ['見た目を変える', '［表示］→［レイアウトを編集（デザイン変更）］でレイアウトを作り、［表示］→［この画面のレイアウトを選ぶ…］でこの画面に表示するレイアウトを選びます。'],
  ['OBS に出す', '［表示］→［OBS用URL…］でアドレスをコピーし、OBS の「ブラウザ」ソースに貼り付けます。画面全体のほか、部品ひとつずつでも出せます。'],
  ['保存する', '集計データは自動で保存され、ソフトを終了しても続きから数えます。日ごとに残したいときは［ファイル］→［集計データを保存…］、表計算ソフト用には［ファイル］の「CSV出力」を使います。'],
];

/** The help dialog: five numbered paragraphs. */
export function openHelp() {
  const list = el('ol', 'help-list');
  for (const [head, text] of HELP) {
    const li = el('li');
    li.append(el('strong', '', head), el('br'), document.createTextNode(text));
    list.append(li);
  }
  UI.open('使い方', list, [{ label: '閉じる', style: 'primary' }]);
}

/** The version dialog from the last info message. */
export function openAbout(info) {
  const body = el('div', 'about');
  const i = info && typeof info === 'object' ? info : {};
  body.append(
    el('div', 'about-name', appName(i)),
    el('div', '', 'Ver ' + (str(i.version) || '?')),
    el('div', '', 'RX-Q7（Bluetooth データカウンター出力基板）用 集計ソフト'),
    el('div', 'cd-small', 'データフォルダ：' + str(i.dataDir)),
    el('div', 'cd-small', '7セグフォント: DSEG (SIL Open Font License 1.1)'),
  );
  UI.open('バージョン情報', body, [{ label: '閉じる', style: 'primary' }]);
}

/** Asks, then ends the core and replaces the page with a closing note. */
export async function quitCore() {
  const ok = await UI.confirm('終了', 'ソフト本体を終了します。（集計データは自動保存されています）', '終了する');
  if (!ok) return false;
  try {
    await api('/api/quit', {});
  } catch { /* the core may be gone already */ }
  const note = el('div', 'quit-note', '終了しました。このタブを閉じてください。');
  document.body.replaceChildren(note);
  document.body.classList.add('quit');
  document.title = '終了しました';
  return true;
}
