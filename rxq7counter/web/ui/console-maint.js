// The device maintenance actions of the "メンテナンス" and "通信" menus: connect, disconnect, and
// the board commands (take the counters now, clear the board's counters, ask its version — which
// opens the receive monitor 400 ms later to show the answer), and the countdowns' reset.
import { UI } from './toolkit.js';

export const VERSION_MONITOR_MS = 400;

/** The actions for `cmd(name)` (posts /api/cmd for the selected machine) and `monitor()`. */
export function maintActions(cmd, monitor) {
  return {
    connect: () => cmd('connect'),
    disconnect: () => cmd('disconnect'),
    devSend: async () => {
      await cmd('devSend');
      UI.toast('取得要求を送りました');
    },
    devClear: async () => {
      if (!await UI.confirm('RX-Q7本体のクリア', 'RX-Q7本体の累積カウンタを0にします。\n（このソフトの集計データは消えません）', 'クリア', 'danger')) return;
      await cmd('devClear');
      UI.toast('クリア要求を送りました');
    },
    devVer: async () => {
      await cmd('devVer');
      setTimeout(monitor, VERSION_MONITOR_MS);
    },
    countdownReset: async () => {
      await cmd('countdownReset');
      UI.toast('カウントダウンを初期値に戻しました');
    },
  };
}
