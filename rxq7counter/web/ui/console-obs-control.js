// The "OBS 連携" dialog: the connection (use it, the WebSocket address, the password), its status
// from /api/obs/status (read again every 1.5 s while open), the scene names from OBS, and the
// table of actions with a row per action (add, remove, and a test that runs the row at once).
// "保存" stores everything through /api/obs/config. Rules in lib/console-obs-control.js.
import {
  blankAction, configBody, needsScene, needsSource, OBS_DOS, OBS_EVENTS, OBS_MACHINES, rowProblem, statusLine,
} from '../lib/console-obs-control.js';
import { api } from './api.js';
import { el } from './dom.js';
import { ensureStyleSheet } from './style.js';
import { UI } from './toolkit.js';

const STATUS_EVERY_MS = 1500;

function select(name, choices, value) {
  const s = el('select');
  s.name = name;
  for (const [v, label] of choices) {
    const o = el('option', '', label);
    o.value = String(v);
    s.append(o);
  }
  s.value = String(value);
  return s;
}

function labelled(text, input, className = '') {
  const l = el('label', className, text);
  l.append(input);
  return l;
}

function textInput(name, value, placeholder = '') {
  const i = el('input');
  i.type = 'text';
  i.name = name;
  i.value = value || '';
  i.placeholder = placeholder;
  return i;
}

/** One action row; `read()` gives the row's action, `node` its table row. */
function actionRow(action, scenesList, onRemove) {
  const tr = el('tr', 'obsc-row');
  const on = select('on', OBS_EVENTS, action.on);
  const m = select('m', OBS_MACHINES, action.m);
  const what = select('do', OBS_DOS, action.do);
  const scene = textInput('scene', action.scene, 'シーン名');
  scene.setAttribute('list', scenesList);
  const source = textInput('source', action.source, 'ソース名');
  const test = el('button', '', 'テスト');
  test.type = 'button';
  const remove = el('button', '', '削除');
  remove.type = 'button';
  const read = () => ({ on: on.value, m: Number(m.value), do: what.value, scene: scene.value, source: source.value });
  const follow = () => {
    scene.disabled = !needsScene(what.value);
    source.disabled = !needsSource(what.value);
  };
  what.addEventListener('change', follow);
  follow();
  test.addEventListener('click', async () => {
    const problem = rowProblem(read());
    if (problem) return UI.toast(problem, 'err');
    try {
      await api('/api/obs/test', read());
      UI.toast('OBS に送りました');
    } catch (e) {
      UI.toast(e.message, 'err', 6000);
    }
  });
  remove.addEventListener('click', () => onRemove(tr));
  const cells = [on, m, what, scene, source];
  for (const c of cells) {
    const td = el('td');
    td.append(c);
    tr.append(td);
  }
  const td = el('td', 'obsc-btns');
  td.append(test, remove);
  tr.append(td);
  return { node: tr, read };
}

function connectionPart(cfg) {
  const enabled = el('input');
  enabled.type = 'checkbox';
  enabled.name = 'enabled';
  enabled.checked = cfg.enabled === true;
  const url = textInput('url', cfg.url, 'ws://127.0.0.1:4455');
  url.className = 'obsc-url';
  const password = el('input');
  password.type = 'password';
  password.name = 'password';
  password.autocomplete = 'off';
  password.placeholder = cfg.hasPassword ? '保存済み（変更時のみ入力）' : '未設定';
  password.className = 'obsc-password';
  const clear = el('input');
  clear.type = 'checkbox';
  clear.name = 'clearPassword';
  const part = el('div', 'obsc-conn');
  const use = labelled('', enabled, 'obsc-use');
  use.append(document.createTextNode('OBS 連携を使う'));
  part.append(use, labelled('サーバーのURL', url), labelled('パスワード', password));
  if (cfg.hasPassword) {
    const l = labelled('', clear);
    l.append(document.createTextNode('パスワードを消す'));
    part.append(l);
  }
  return { part, enabled, url, password, clear };
}

/** Opens the dialog. */
export async function openObsControl() {
  ensureStyleSheet('/ui/console-obs-control.css', 'data-obs-control-css');
  let cfg;
  try {
    cfg = await api('/api/obs/config');
  } catch (e) {
    UI.toast(e.message, 'err');
    return;
  }
  const body = el('div', 'obsc');
  const conn = connectionPart(cfg);
  const status = el('p', 'obsc-status');
  const scenesList = 'obsc-scenes';
  const scenes = el('datalist');
  scenes.id = scenesList;
  const sceneNote = el('p', 'cd-note');
  const table = el('table', 'obsc-table');
  const head = el('tr');
  for (const h of ['きっかけ', '台', '動作', 'シーン', 'ソース', '']) head.append(el('th', '', h));
  const rows = [];
  const removeRow = (tr) => {
    const i = rows.findIndex((r) => r.node === tr);
    if (i >= 0) rows.splice(i, 1);
    tr.remove();
  };
  const addRow = (a) => {
    const r = actionRow(a, scenesList, removeRow);
    rows.push(r);
    table.append(r.node);
  };
  table.append(head);
  for (const a of cfg.actions || []) addRow(a);
  const add = el('button', '', '＋ 行を追加');
  add.type = 'button';
  add.addEventListener('click', () => addRow(blankAction()));
  body.append(conn.part, status, el('h4', 'obsc-h', 'アクション（集計のできごとで OBS を操作します）'), table, add,
    sceneNote, scenes,
    el('p', 'cd-note', 'OBS の［ツール］→［WebSocket サーバー設定］で「WebSocket サーバーを有効にする」をオンにし、'
      + 'ポート（既定 4455）とパスワードをここに入れてください。'));

  let sceneNames = null;
  async function refresh() {
    let s = null;
    try {
      s = await api('/api/obs/status');
    } catch { /* shown as unreadable */ }
    const line = statusLine(s, conn.enabled.checked);
    status.textContent = line.text + (s && s.actionError ? '　最後の失敗：' + s.actionError : '');
    status.className = 'obsc-status ' + line.style;
    body.dataset.connected = s && s.connected ? 'yes' : 'no';
    if (s && s.connected && sceneNames === null) {
      sceneNames = [];
      try {
        sceneNames = (await api('/api/obs/scenes')).scenes || [];
      } catch { /* left empty */ }
      scenes.replaceChildren(...sceneNames.map((n) => { const o = el('option'); o.value = n; return o; }));
      sceneNote.textContent = sceneNames.length ? 'OBS のシーン：' + sceneNames.join('、') : '';
    }
  }
  const timer = setInterval(refresh, STATUS_EVERY_MS);
  await refresh();
  UI.open('OBS 連携', body, [
    {
      label: '保存', style: 'primary',
      fn: async () => {
        const actions = rows.map((r) => r.read());
        const problem = actions.map(rowProblem).find(Boolean);
        if (problem) {
          UI.toast(problem, 'err');
          return false;
        }
        await api('/api/obs/config',
          configBody({
            enabled: conn.enabled.checked, url: conn.url.value, password: conn.password.value, clearPassword: conn.clear.checked, actions,
          }));
        UI.toast('OBS 連携の設定を保存しました');
        return undefined;
      },
    },
    { label: '閉じる' },
  ], { onClose: () => clearInterval(timer) });
}
