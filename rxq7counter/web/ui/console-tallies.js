// The saved tallies of the console: saving the selected machine under a title, and the list of
// saved tallies to load, retitle or delete. Titles come from files and are set as text.
import { saveDefault } from '../lib/console-save-name.js';
import { settingsOf, statsOf } from '../lib/machine-record.js';
import { now } from '../lib/page-clock.js';
import { str } from '../lib/values.js';
import { api } from './api.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

const q = (m, name) => '?m=' + m + '&name=' + encodeURIComponent(name);

/** Asks for a title (the data name and the time by default) and saves machine `m` under it. */
export async function saveTally(m, rec) {
  const name = str(statsOf(rec).name) || str(settingsOf(rec).name);
  const title = await UI.prompt('集計データを保存', 'ファイル名', saveDefault(name, m, now()));
  if (title === null) return;
  const r = await api('/api/save' + q(m, title), '');
  UI.toast('保存しました：' + (str(r && r.saved) || title));
}

function fileRow(f, act) {
  const row = el('tr', 'tally-row');
  row.dataset.name = f.name;
  const name = el('td', 'tally-name', f.name);
  name.title = f.name;
  const time = el('td', 'tally-time', str(f.time));
  const btns = el('td', 'tally-btns');
  for (const [label, kind, style] of [['読込', 'load', 'primary'], ['編集', 'rename', ''], ['削除', 'delete', 'danger']]) {
    const b = el('button', style, label);
    b.type = 'button';
    b.dataset.act = kind;
    b.addEventListener('click', () => act(kind, f.name));
    btns.append(b);
  }
  row.append(name, time, btns);
  return row;
}

/** The list of saved tallies; loading goes into machine `m`. */
export async function openTallies(m) {
  const list = await api('/api/files');
  const files = (Array.isArray(list) ? list : []).filter((f) => f && typeof f.name === 'string');
  const body = el('div', 'tally-list');
  // Every step reports its own failure and the list comes back where the step needs it.
  const act = async (kind, name) => {
    try {
      if (kind === 'load') {
        await api('/api/load' + q(m, name), '');
        UI.close();
        UI.toast('読み込みました：' + name);
        return;
      }
      if (kind === 'rename') {
        const to = await UI.prompt('タイトルを編集', '新しいタイトル', name);
        if (to !== null && to !== name) {
          const r = await api('/api/renamefile', { from: name, to });
          UI.toast('タイトルを変更しました：' + (str(r && r.name) || to));
        }
      } else if (kind === 'delete') {
        if (await UI.confirm('削除', name + ' を削除しますか？', '削除')) {
          await api('/api/deletefile' + q(m, name), '');
        }
      }
    } catch (e) {
      UI.toast(e && e.message ? e.message : String(e), 'err');
    }
    await openTallies(m).catch((e) => UI.toast(e && e.message ? e.message : String(e), 'err'));
  };
  if (files.length === 0) {
    body.append(el('p', 'tally-empty', '保存データがありません'));
  } else {
    const table = el('table', 'tally-table');
    const head = el('tr');
    head.append(el('th', '', '名前'), el('th', '', '保存日時'), el('th', ''));
    const tbody = el('tbody');
    for (const f of files) tbody.append(fileRow(f, act));
    table.append(el('thead'), tbody);
    table.firstChild.append(head);
    body.append(table);
  }
  body.append(el('p', 'dd-note', '読み込むと、' + m + '台目の今の集計データと置き換わります。'));
  UI.open('集計データを読込（' + m + '台目へ）', body, [{ label: '閉じる' }]);
}
