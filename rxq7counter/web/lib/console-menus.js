// The console's menu bar: menus with their access letters and items, each item naming the
// console action it runs. A "-" entry is a separator. Actions whose dialogs come in a later
// version stay in the menus and say so calmly when chosen (`LATER`).

export const MENUS = [
  {
    id: 'file', label: 'ファイル', key: 'F', items: [
      { label: '新規集計（データクリア）', action: 'new' },
      { label: '集計データを保存…', action: 'save' },
      { label: '集計データを読込…', action: 'load' },
      '-',
      { label: '履歴を表示（スクショ・ヤフオク用）…', action: 'historyView' },
      { label: '履歴をCSV出力', action: 'csvHistory' },
      { label: 'ゲームデータをCSV出力', action: 'csvGames' },
      { label: '入賞分析をCSV出力', action: 'csvPayout' },
      { label: '履歴カレンダー', action: 'historyCalendar' },
      '-',
      { label: '印刷…', action: 'print' },
      '-',
      { label: 'ソフトを終了', action: 'quit' },
    ],
  },
  {
    id: 'settings', label: '動作設定', key: 'K', items: [
      { label: '機種設定（保存・呼び出し）…', action: 'machines' },
      '-',
      { label: '集計の設定…', action: 'settings' },
      { label: '入賞分析・カウントダウン・マーク…', action: 'payoutSettings' },
    ],
  },
  {
    id: 'view', label: '表示', key: 'V', items: [
      { label: 'この画面のレイアウトを選ぶ…', action: 'layoutSelect' },
      { label: 'レイアウトを編集（デザイン変更）', action: 'editor' },
      { label: 'OBS用URL…', action: 'obs' },
      { label: 'OBS 連携…', action: 'obsControl' },
      { label: '全台一覧', action: 'overview' },
      '-',
      { label: '全画面表示', action: 'fullscreen' },
    ],
  },
  {
    id: 'comm', label: '通信', key: 'T', items: [
      { label: '通信設定（COMポート・デモ）…', action: 'comm' },
      { label: '接続', action: 'connect' },
      { label: '切断', action: 'disconnect' },
    ],
  },
  {
    id: 'ranking', label: 'ランキング', key: 'R', items: [
      { label: 'ランキング設定・登録…', action: 'ranking' },
    ],
  },
  {
    id: 'maint', label: 'メンテナンス', key: 'U', items: [
      { label: 'RX-Q7から即時取得', action: 'devSend' },
      { label: 'RX-Q7本体のカウンタをクリア', action: 'devClear' },
      { label: 'RX-Q7のバージョン確認', action: 'devVer' },
      { label: 'カウントダウンを初期値に戻す', action: 'countdownReset' },
      '-',
      { label: '受信モニター…', action: 'monitor' },
    ],
  },
  {
    id: 'help', label: 'ヘルプ', key: 'H', items: [
      { label: '使い方', action: 'help' },
      { label: 'バージョン情報', action: 'about' },
    ],
  },
];

/** The actions whose dialogs come in a later version of the console (none left today). */
export const LATER = new Set([]);

/** What a menu item whose dialog is not built yet says. */
export const MSG_LATER = 'この画面は次の版で使えるようになります';

/** The menu whose access letter is `letter` (either case), or null. */
export function menuByKey(letter) {
  const k = String(letter || '').toUpperCase();
  return MENUS.find((m) => m.key === k) || null;
}

/** The selectable items of a menu (separators left out). */
export function menuItems(menu) {
  return (menu && Array.isArray(menu.items) ? menu.items : []).filter((i) => i !== '-');
}

/** Every action named in the menus, in menu order. */
export function menuActions() {
  return MENUS.flatMap((m) => menuItems(m).map((i) => i.action));
}

/**
 * The index of the next selectable item from `index` in direction `step` (+1 or −1), wrapping;
 * from −1 going down gives the first item.
 */
export function nextItem(count, index, step) {
  if (!(count > 0)) return -1;
  if (index < 0) return step < 0 ? count - 1 : 0;
  return (index + (step < 0 ? -1 : 1) + count) % count;
}
