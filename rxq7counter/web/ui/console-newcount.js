// The new-count dialog: clears the selected machine's count, with the choices of which ceiling
// counts carry over (remembered in the browser) and whether the model's record is cleared too.
import { clearRecLabel, KEEP_KEY, keepText, parseKeep, recordNote, resetBody, resetToast } from '../lib/console-keep.js';
import { withSnapshot } from '../lib/console-tally-summary.js';
import { settingsOf, statsOf } from '../lib/machine-record.js';
import { num } from '../lib/values.js';
import { api } from './api.js';
import { offerUndo } from './console-undo.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

function readKeep() {
  try {
    return parseKeep(localStorage.getItem(KEEP_KEY));
  } catch {
    return parseKeep(null);
  }
}

function check(label, on, name) {
  const row = el('label');
  const box = el('input');
  box.type = 'checkbox';
  box.name = name;
  box.checked = on;
  row.append(box, el('span', '', label));
  return { row, box };
}

/** Opens the dialog for machine m with its live record `rec`. */
export function openNewCount(m, rec) {
  const keep = readKeep();
  const s = settingsOf(rec);
  const body = el('div', 'cd-newcount');
  body.append(el('p', 'cd-note', m + '台目の集計データ（ゲーム数・ボーナス履歴・グラフ・入賞回数）をクリアして、新しく集計を始めます。'));
  const tnj = check('天井（①〜③）のゲーム数を引き継ぐ', keep.tnj, 'keepTenjo');
  const cyc = check('周期天井（④）のゲーム数を引き継ぐ', keep.cyc, 'keepCycle');
  const rec2 = check(clearRecLabel(s.makerName, s.machineName), false, 'clearRec');
  const note = el('div', 'cd-small', recordNote(num(statsOf(rec).renDiffMax, 0)));
  const list = el('div', 'cd-checks');
  list.append(tnj.row, cyc.row, rec2.row, note);
  body.append(list);
  UI.open('新規集計', body, [
    { label: 'キャンセル' },
    {
      label: '新規集計（クリア）', style: 'danger',
      fn: async () => {
        const choice = { cyc: cyc.box.checked, tnj: tnj.box.checked };
        try {
          localStorage.setItem(KEEP_KEY, keepText(choice));
        } catch { /* storage off: the choice is not remembered */ }
        const r = await api('/api/cmd', resetBody(m, choice, rec2.box.checked));
        offerUndo(m, withSnapshot(resetToast(choice, rec2.box.checked), r));
      },
    },
  ]);
}
