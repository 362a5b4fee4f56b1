// The saved tallies of the console: saving the selected machine under a title, and the list of
// saved tallies to load, retitle or delete: the player's saves first, then the automatic
// snapshots the core keeps before every clearing action. Loading asks first, with the summaries
// of both tallies, and offers to undo. Titles and names come from files and are set as text.
import { saveDefault } from '../lib/console-save-name.js';
import {
  autoHeading, loadQuestion, splitTallies, summaryCells, withSnapshot,
} from '../lib/console-tally-summary.js';
import { settingsOf, statsOf } from '../lib/machine-record.js';
import { now } from '../lib/page-clock.js';
import { str } from '../lib/values.js';
import { api } from './api.js';
import { ask } from './console-ask.js';
import { offerUndo } from './console-undo.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

const q = (m, name) => '?m=' + m + '&name=' + encodeURIComponent(name);
const errText = (e) => (e && e.message ? e.message : String(e));
// The columns' headings and classes; both tables share them, so their columns line up.
const HEAD = [['名前', ''], ['機種', ''], ['ゲーム数', 'tally-num'], ['BIG / REG', 'tally-num'], ['差枚', 'tally-num'],
  ['保存日時', ''], ['', '']];

/** Asks for a title (the data name and the time by default) and saves machine `m` under it. */
export async function saveTally(m, rec) {
  const name = str(statsOf(rec).name) || str(settingsOf(rec).name);
  const title = await UI.prompt('集計データを保存', 'ファイル名', saveDefault(name, m, now()));
  if (title === null) return;
  const r = await api('/api/save' + q(m, title), '');
  UI.toast('保存しました：' + (str(r && r.saved) || title));
}

function fileRow(f, act) {
  const row = el('tr', f.auto === true ? 'tally-row tally-auto' : 'tally-row');
  row.dataset.name = f.name;
  const name = el('td', 'tally-name', f.name);
  name.title = f.name;
  const c = summaryCells(f);
  const machine = el('td', 'tally-machine', c.machine);
  machine.title = c.machine;
  const btns = el('td', 'tally-btns');
  for (const [label, kind, style] of [['読込', 'load', 'primary'], ['編集', 'rename', ''], ['削除', 'delete', 'danger']]) {
    const b = el('button', style, label);
    b.type = 'button';
    b.dataset.act = kind;
    b.addEventListener('click', () => act(kind, f));
    btns.append(b);
  }
  row.append(name, machine, el('td', 'tally-num tally-games', c.games), el('td', 'tally-num tally-bonus', c.bonus),
    el('td', 'tally-num tally-diff', c.diff), el('td', 'tally-time', str(f.time)), btns);
  return row;
}

function fileTable(files, act) {
  const table = el('table', 'tally-table');
  const thead = el('thead');
  const head = el('tr');
  for (const [h, cls] of HEAD) head.append(el('th', cls, h));
  thead.append(head);
  const tbody = el('tbody');
  for (const f of files) tbody.append(fileRow(f, act));
  table.append(thead, tbody);
  return table;
}

// The load question's body: the lead, the two tallies side by side as rows, the note.
function loadBody(m, f, rec) {
  const qn = loadQuestion(m, f, rec);
  const body = el('div', 'tally-ask');
  body.append(el('p', 'tally-ask-lead', qn.lead));
  const table = el('table', 'tally-ask-table');
  for (const r of qn.rows) {
    const row = el('tr');
    const title = el('td', 'tally-ask-title', r.title);
    title.title = r.title;
    row.append(el('th', '', r.role), title, el('td', 'tally-ask-sum', r.summary));
    table.append(row);
  }
  body.append(table, el('p', 'dd-note', qn.note));
  return body;
}

async function loadTally(m, f, rec) {
  if (!(await ask('集計データを読込（' + m + '台目へ）', loadBody(m, f, rec()), '読み込む'))) return false;
  const r = await api('/api/load' + q(m, f.name), '');
  offerUndo(m, withSnapshot('読み込みました：' + f.name, r));
  return true;
}

/** The list of saved tallies; loading goes into machine `m`, whose live record `rec()` gives. */
export async function openTallies(m, rec = () => null) {
  const { own, auto } = splitTallies(await api('/api/files'));
  const body = el('div', 'tally-list');
  // Every step reports its own failure and the list comes back where the step needs it.
  const act = async (kind, f) => {
    try {
      if (kind === 'load' && (await loadTally(m, f, rec))) return;
      if (kind === 'rename') {
        const to = await UI.prompt('タイトルを編集', '新しいタイトル', f.name);
        if (to !== null && to !== f.name) {
          const r = await api('/api/renamefile', { from: f.name, to });
          UI.toast('タイトルを変更しました：' + (str(r && r.name) || to));
        }
      } else if (kind === 'delete') {
        if (await UI.confirm('削除', f.name + ' を削除しますか？', '削除', 'danger')) {
          await api('/api/deletefile' + q(m, f.name), '');
        }
      }
    } catch (e) {
      UI.toast(errText(e), 'err');
    }
    await openTallies(m, rec).catch((e) => UI.toast(errText(e), 'err'));
  };
  if (own.length === 0 && auto.length === 0) {
    body.append(el('p', 'tally-empty', '保存データがありません'));
  } else {
    body.append(own.length ? fileTable(own, act) : el('p', 'tally-empty', '保存したデータはまだありません'));
  }
  if (auto.length) {
    const section = el('details', 'tally-autos');
    section.open = own.length === 0;
    section.append(el('summary', 'tally-autos-head', autoHeading(auto.length)), fileTable(auto, act));
    body.append(section);
  }
  body.append(el('p', 'dd-note', '読み込むと、' + m + '台目の今の集計データと置き換わります（今のデータは自動保存されます）。'));
  UI.open('集計データを読込（' + m + '台目へ）', body, [{ label: '閉じる' }]);
}
