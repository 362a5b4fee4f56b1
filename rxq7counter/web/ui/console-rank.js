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

/** The ranking dialog; `m` is the selected machine, `count` the configured machines. */
export async function openRanking(m, count) {
  const st = await api('/api/rank/status');
  const links = st.links && typeof st.links === 'object' ? st.links : {};
  const machines = Array.isArray(st.machines) ? st.machines : [];
  const n = Math.max(1, count || machines.length || 1);
  const body = el('div', 'rank-dlg');
  const again = () => openRanking(m, count).catch((e) => UI.toast(errText(e), 'err'));

  // 1. Taking part.
  const part = section('参加');
  const enabled = el('input', 'rank-enabled');
  enabled.type = 'checkbox';
  enabled.checked = st.enabled === true;
  const enabledBox = el('label', 'dd-check');
  enabledBox.append(enabled, document.createTextNode('集計中の成績をランキングに送る（30秒ごと）'));
  const state = el('p', 'rank-state');
  state.append(el('span', 'dd-label', '状態'), el('b', st.registered ? 'ok' : '', st.registered ? '登録済み' : '未登録'));
  part.append(enabledBox, state);

  // 2. Profile.
  const prof = section('プロフィール');
  const nick = input(st.nickname, NICK_MAX, 'rank-nick');
  const pref = el('select', 'rank-pref');
  for (const o of prefOptions()) pref.append(option(o.value, o.label));
  pref.value = String(Number(st.pref) >= 1 && Number(st.pref) <= 47 ? st.pref : 0);
  const team = input(st.team, TEAM_MAX, 'rank-team');
  prof.append(row('ニックネーム', nick), row('都道府県', pref), row('チーム名', team));

  // 3. Links.
  const sns = section('SNS・配信');
  const linkIns = {};
  for (const [k, label] of LINKS) {
    linkIns[k] = input(links[k], LINK_MAX, 'rank-link-' + k);
    sns.append(row(label, linkIns[k]));
  }
  sns.append(el('p', 'dd-note', '配信チャンネルを入れると、ランキングサイトのニックネームがそのチャンネルへのリンクになります。'));

  // 4. Identity.
  const who = section('本人確認');
  const signer = el('select', 'rank-machine');
  for (let i = 1; i <= n; i++) signer.append(option(i, i + '台目'));
  signer.value = String(Math.min(m, n));
  who.append(row('認証する台', signer),
    el('p', 'dd-note', '登録には、この台のRX-Q7が接続されている必要があります。本体の署名で本人を確かめるので、パスワードはありません。'));

  // 5. Sending.
  const send = section('送信状況');
  machines.slice(0, n).forEach((s, i) => {
    const info = sendLines(i + 1, s);
    const box = el('div', 'rank-send');
    box.dataset.m = String(i + 1);
    for (const line of info.lines) box.append(el('div', '', line));
    if (info.err) box.append(el('div', 'rank-err', info.err));
    send.append(box);
  });

  // 6. Models.
  const model = section('機種別ランキング');
  model.append(el('p', 'dd-note', '機種設定の名前でランキングの機種を自動で選びます。違うときは一覧から選んでください。'));
  const modelBox = el('div', 'rank-models');
  model.append(modelBox);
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
  model.append(reqRow);
  const fillModels = async (fresh) => {
    try {
      const ans = await api('/api/rank/models' + (fresh ? '?fresh=1' : ''));
      const list = Array.isArray(ans && ans.models) ? ans.models : [];
      const mcs = Array.isArray(ans && ans.machines) ? ans.machines : [];
      seed = requestSeed(mcs);
      modelBox.replaceChildren();
      if (list.length === 0) {
        modelBox.append(el('p', 'dd-empty', 'まだ機種が登録されていません。'));
        return;
      }
      mcs.slice(0, n).forEach((mc, i) => {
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
        modelBox.append(line);
      });
    } catch (e) {
      modelBox.replaceChildren(el('p', 'rank-err', '機種一覧を取得できません（' + errText(e) + '）'));
    }
  };

  // 7. Server.
  const srv = section('サーバー');
  const server = input(st.server, 0, 'rank-server');
  srv.append(row('URL', server));

  body.append(part, prof, sns, who, send, model, srv);

  const config = () => api('/api/rank/config', { enabled: enabled.checked, server: server.value.trim() });
  const buttons = [];
  if (st.registered) {
    buttons.push({
      label: '退会（データ削除）', style: 'danger', fn: async () => {
        if (!await UI.confirm('退会', 'ランキングの登録とサーバー上の成績をすべて削除します。', '退会する')) return again();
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
        window.open(server.value.trim() || str(st.server), '_blank', 'noopener');
        return false;
      },
    },
    { label: '閉じる', fn: () => config() },
    {
      label: '登録・更新', style: 'primary', fn: async () => {
        const f = profileForm({
          nickname: nick.value, pref: pref.value, team: team.value,
          ...Object.fromEntries(LINKS.map(([k]) => [k, linkIns[k].value])),
        });
        if (f.error) {
          UI.toast(f.error, 'err');
          return false;
        }
        await config();
        const r = await api('/api/rank/register', { m: Number(signer.value), ...f });
        const user = r && r.user && typeof r.user === 'object' ? r.user : {};
        UI.toast('登録しました：' + (str(user.nickname) || f.nickname) + '（' + str(user.prefName) + '）');
        await again();
        return undefined;
      },
    },
  );
  UI.open('ランキング', body, buttons);
  body.dataset.ready = 'status';
  await fillModels(false);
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
