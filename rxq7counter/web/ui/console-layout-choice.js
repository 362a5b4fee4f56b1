// The layout-choice dialog ("この画面のレイアウトを選ぶ…"): which stored layout the console's
// display area shows. The console follows through the next info.
import { api } from './api.js';
import { row, select } from './console-settings-form.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

/** The layout names of a /api/layouts answer (names, or objects with `name`). */
export function layoutNames(ans) {
  const list = Array.isArray(ans) ? ans : Array.isArray(ans && ans.layouts) ? ans.layouts : [];
  return list.map((x) => (typeof x === 'string' ? x : x && typeof x.name === 'string' ? x.name : '')).filter((x) => x !== '');
}

/** Opens the dialog with `current` (the layout shown now) chosen. */
export async function openLayoutChoice(current) {
  const names = layoutNames(await api('/api/layouts'));
  if (current && !names.includes(current)) names.unshift(current);
  const body = el('div', 'cs-dialog');
  body.dataset.dialog = 'layoutChoice';
  const sel = select('consoleLayout', names.map((n) => ({ value: n, label: n })), current);
  row(body, 'この画面のレイアウト', sel);
  body.append(el('div', 'cs-note', 'この操作画面に表示するレイアウトを選びます。OBSに映すレイアウトとは別で、OBS側は「OBS用URL」で選んだレイアウトのままです。'));
  UI.open('この画面のレイアウトを選ぶ', body, [
    { label: 'キャンセル' },
    {
      label: '決定', style: 'primary',
      fn: async () => {
        await api('/api/config', { consoleLayout: sel.value });
        return true;
      },
    },
  ]);
}
