// A small dialog of the sound rows (ui/console-sound-rows.js) for the selected machine, from the
// menu item "サウンド…": saving commits the rows (the effect-sound folder, the picked sounds and
// the music choices).
import { settingsOf } from '../lib/machine-record.js';
import { api } from './console-api.js';
import { el } from './dom.js';
import { DC } from './live-store.js';
import { buildSoundRows } from './console-sound-rows.js';
import { UI } from './toolkit.js';

export function openSoundDialog(m) {
  const settings = { ...settingsOf(DC.M(m)) };
  const body = el('div', 'snd-dlg');
  body.append(el('p', 'cd-note', 'この操作画面で鳴る音です。音を選んだら「保存」で決まります（音量はすぐに変わります）。'));
  const rows = buildSoundRows(body, { m, settings, api, UI });
  UI.open('サウンド（' + m + '台目）', body, [
    { label: 'キャンセル', fn: () => rows.cancel() },
    {
      label: '保存',
      style: 'primary',
      fn: async () => {
        await rows.commit();
        UI.toast('設定を保存しました');
      },
    },
  ], { onClose: () => rows.cancel() });
}
