// The ranking dialog: taking part, the profile and links, the machine whose board signs the
// login, each machine's sending state and ranking model, model requests, the server; registering,
// leaving, and opening the ranking site. Texts from the server (nicknames, model names, replies,
// errors) are set as text.
import {
  LINK_MAX, LINKS, modelChoice, NICK_MAX, prefOptions, profileForm, requestSeed, requestState, requestToast,
  sendLines, TEAM_MAX,
} from '../lib/console-rank.js';
import { str } from '../lib/values.js';
import { api } from './api.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

const errText = (e) => (e && e.message ? e.message : String(e));

function section(title) {
  const box = el('fieldset', 'rank-sec');
  box.append(el('legend', '', title));
  return box;
}

function input(value, max, cls) {
  const i = el('input', cls);
  i.type = 'text';
  i.value = str(value);
  if (max) i.maxLength = max;
  return i;
}

function row(label, control) {
  const r = el('label', 'dd-field');
  r.append(el('span', 'dd-label', label), control);
  return r;
}

function option(value, label) {
  const o = el('option', '', label);
  o.value = String(value);
  return o;
}

function button(label, style, fn) {
  const b = el('button', style, label);
  b.type = 'button';
  b.addEventListener('click', fn);
  return b;
}

// 1. Taking part: the switch and whether this computer is registered.
function partSection(st) {
  const box = section('参加');
  const enabled = el('input', 'rank-enabled');
  enabled.type = 'checkbox';
  enabled.checked = st.enabled === true;
  const enabledBox = el('label', 'dd-check');
  enabledBox.append(enabled, document.createTextNode('集計中の成績をランキングに送る（30秒ごと）'));
  const state = el('p', 'rank-state');
  state.append(el('span', 'dd-label', '状態'), el('b', st.registered ? 'ok' : '', st.registered ? '登録済み' : '未登録'));
  box.append(enabledBox, state);
  return { box, enabled };
}

// 2. Profile.
function profileSection(st) {
  const box = section('プロフィール');
  const nick = input(st.nickname, NICK_MAX, 'rank-nick');
  const pref = el('select', 'rank-pref');
  for (const o of prefOptions()) pref.append(option(o.value, o.label));
  pref.value = String(Number(st.pref) >= 1 && Number(st.pref) <= 47 ? st.pref : 0);
  const team = input(st.team, TEAM_MAX, 'rank-team');
  box.append(row('ニックネーム', nick), row('都道府県', pref), row('チーム名', team));
  return { box, nick, pref, team };
}

// 3. Links: one input per link key.
function linksSection(links) {
  const box = section('SNS・配信');
  const inputs = {};
  for (const [k, label] of LINKS) {
    inputs[k] = input(links[k], LINK_MAX, 'rank-link-' + k);
    box.append(row(label, inputs[k]));
  }
  box.append(el('p', 'dd-note', '配信チャンネルを入れると、ランキングサイトのニックネームがそのチャンネルへのリンクになります。'));
  return { box, inputs };
}

// 4. Identity: the machine whose board signs the login.
function signerSection(m, n) {
  const box = section('本人確認');
  const signer = el('select', 'rank-machine');
  for (let i = 1; i <= n; i++) signer.append(option(i, i + '台目'));
  signer.value = String(Math.min(m, n));
  box.append(row('認証する台', signer),
    el('p', 'dd-note', '登録には、この台のRX-Q7が接続されている必要があります。本体の署名で本人を確かめるので、パスワードはありません。'));
  return { box, signer };
}

// 5. Sending: each machine's state.
function sendSection(machines, n) {
  const box = section('送信状況');
  machines.slice(0, n).forEach((s, i) => {
    const info = sendLines(i + 1, s);
    const line = el('div', 'rank-send');
    line.dataset.m = String(i + 1);
    for (const text of info.lines) line.append(el('div', '', text));
    if (info.err) line.append(el('div', 'rank-err', info.err));
    box.append(line);
  });
  return box;
}

// Machine i's model choice, stored on a change.
function modelLine(mc, i, list) {
  const c = modelChoice(mc, list);
  const line = el('div', 'rank-model');
  const sel = el('select', 'rank-model-select');
  sel.append(option('', c.auto));
  for (const g of c.groups) {
    const og = el('optgroup');
    og.label = g.maker;
    for (const x of g.models) og.append(option(x.id, str(x.name)));
    sel.append(og);
  }
  sel.value = c.value;
  sel.addEventListener('change', async () => {
    try {
      await api('/api/rank/model', { m: i + 1, model: sel.value });
      UI.toast('機種別ランキングの機種を変更しました（次の送信から）');
    } catch (e) {
      UI.toast(errText(e), 'err');
    }
  });
  line.append(el('span', '', (i + 1) + '台目　機種設定：' + c.setting), el('span', '', '→'), sel);
  if (c.note) line.append(el('span', 'dd-note', c.note));
  return line;
}

// 6. Models: each machine's model from the server's list (filled by `fill`, `fresh` asking the
// server again), the request of a missing model and the player's own requests.
function modelSection(st, n, again) {
  const box = section('機種別ランキング');
  box.append(el('p', 'dd-note', '機種設定の名前でランキングの機種を自動で選びます。違うときは一覧から選んでください。'));
  const lines = el('div', 'rank-models');
  box.append(lines);
  const reqRow = el('div', 'dd-row');
  let seed = { maker: '', name: '' };
  reqRow.append(
    button('一覧にない機種をリクエスト…', '', () => {
      if (!st.registered) return UI.toast('リクエストするには、先にランキングに登録してください', 'err');
      return openRequest(seed, again);
    }),
    button('自分のリクエスト', '', () => {
      if (!st.registered) return UI.toast('先にランキングに登録してください', 'err');
      return openOwnRequests(again).catch((e) => UI.toast(errText(e), 'err'));
    }),
  );
  box.append(reqRow);
  const fill = async (fresh) => {
    try {
      const ans = await api('/api/rank/models' + (fresh ? '?fresh=1' : ''));
      const list = Array.isArray(ans && ans.models) ? ans.models : [];
      const mcs = Array.isArray(ans && ans.machines) ? ans.machines : [];
      seed = requestSeed(mcs);
      lines.replaceChildren();
      if (list.length === 0) {
        lines.append(el('p', 'dd-empty', 'まだ機種が登録されていません。'));
        return;
      }
      mcs.slice(0, n).forEach((mc, i) => lines.append(modelLine(mc, i, list)));
    } catch (e) {
      lines.replaceChildren(el('p', 'rank-err', '機種一覧を取得できません（' + errText(e) + '）'));
    }
  };
  return { box, fill };
}

// 7. Server.
function serverSection(st) {
  const box = section('サーバー');
  const server = input(st.server, 0, 'rank-server');
  box.append(row('URL', server));
  return { box, server };
}

// The dialog's buttons: leave (when registered), open the site, close (saving the switch and the
// server), register. `f` holds the sections' inputs.
function rankButtons(st, f, again) {
  const config = () => api('/api/rank/config', { enabled: f.enabled.checked, server: f.server.value.trim() });
  const buttons = [];
  if (st.registered) {
    buttons.push({
      label: '退会（データ削除）', style: 'danger', fn: async () => {
        if (!await UI.confirm('退会', 'ランキングの登録とサーバー上の成績をすべて削除します。', '退会する', 'danger')) return again();
        try {
          await api('/api/rank/unregister', '');
          UI.toast('退会しました');
        } catch (e) {
          UI.toast(errText(e), 'err');
        }
        return again();
      },
    });
  }
  buttons.push(
    {
      label: 'ランキングを見る', fn: () => {
        window.open(f.server.value.trim() || str(st.server), '_blank', 'noopener');
        return false;
      },
    },
    { label: '閉じる', fn: () => config() },
    {
      label: '登録・更新', style: 'primary', fn: async () => {
        const p = profileForm({
          nickname: f.nick.value, pref: f.pref.value, team: f.team.value,
          ...Object.fromEntries(LINKS.map(([k]) => [k, f.links[k].value])),
        });
        if (p.error) {
          UI.toast(p.error, 'err');
          return false;
        }
        await config();
        const r = await api('/api/rank/register', { m: Number(f.signer.value), ...p });
        const user = r && r.user && typeof r.user === 'object' ? r.user : {};
        UI.toast('登録しました：' + (str(user.nickname) || p.nickname) + '（' + str(user.prefName) + '）', '', REGISTERED_MS);
        await again();
        return undefined;
      },
    },
  );
  return buttons;
}

// The registration's confirmation stays long enough to read the name and the prefecture.
const REGISTERED_MS = 8000;

/** The ranking dialog; `m` is the selected machine, `count` the configured machines. */
export async function openRanking(m, count) {
  const st = await api('/api/rank/status');
  const links = st.links && typeof st.links === 'object' ? st.links : {};
  const machines = Array.isArray(st.machines) ? st.machines : [];
  const n = Math.max(1, count || machines.length || 1);
  const again = () => openRanking(m, count).catch((e) => UI.toast(errText(e), 'err'));
  const part = partSection(st);
  const prof = profileSection(st);
  const sns = linksSection(links);
  const who = signerSection(m, n);
  const models = modelSection(st, n, again);
  const srv = serverSection(st);
  const body = el('div', 'rank-dlg');
  body.append(part.box, prof.box, sns.box, who.box, sendSection(machines, n), models.box, srv.box);
  const inputs = {
    enabled: part.enabled, nick: prof.nick, pref: prof.pref, team: prof.team, links: sns.inputs,
    signer: who.signer, server: srv.server,
  };
  UI.open('ランキング', body, rankButtons(st, inputs, again));
  body.dataset.ready = 'status';
  await models.fill(false);
  body.dataset.ready = 'models';
}

function openRequest(seed, back) {
  const body = el('div', 'rank-req');
  const maker = input(seed.maker, 20, 'rank-req-maker');
  const name = input(seed.name, 40, 'rank-req-name');
  const note = input('', 100, 'rank-req-note');
  body.append(row('メーカー', maker), row('機種名', name), row('ひとこと', note));
  UI.open('機種のリクエスト', body, [
    { label: 'キャンセル', fn: () => { back(); } },
    {
      label: '送る', style: 'primary', fn: async () => {
        if (!name.value.trim()) {
          UI.toast('機種名を入れてください', 'err');
          return false;
        }
        const ans = await api('/api/rank/request', { maker: maker.value.trim(), name: name.value.trim(), note: note.value.trim() });
        UI.toast(requestToast(ans));
        if (ans && ans.status === 'exists') await api('/api/rank/models?fresh=1').catch(() => null);
        back();
        return undefined;
      },
    },
  ]);
}

async function openOwnRequests(back) {
  const ans = await api('/api/rank/request');
  const list = Array.isArray(ans && ans.requests) ? ans.requests : [];
  const body = el('div', 'rank-own');
  if (list.length === 0) {
    body.append(el('p', 'dd-empty', 'リクエストはまだありません'));
  } else {
    const table = el('table', 'dd-table');
    const head = el('tr');
    for (const h of ['日時', 'メーカー', '機種名', '状態']) head.append(el('th', '', h));
    const thead = el('thead');
    thead.append(head);
    const tbody = el('tbody');
    for (const r of list) {
      const tr = el('tr');
      const stateCell = el('td', '', requestState(r && r.status));
      if (r && str(r.reply)) stateCell.append(el('div', 'dd-note', str(r.reply)));
      tr.append(el('td', 'dd-time', str(r && r.time)), el('td', '', str(r && r.maker)), el('td', '', str(r && r.name)), stateCell);
      tbody.append(tr);
    }
    table.append(thead, tbody);
    body.append(table);
  }
  UI.open('自分のリクエスト', body, [{ label: '戻る', fn: () => { back(); } }]);
}
