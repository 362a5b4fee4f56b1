// The machine presets dialog: the machine's current preset, a maker filter and a quick "呼び出す",
// the list of presets (apply, export as a file, delete), saving the machine's settings as a preset
// and reading one from a file. Every name comes from files and is set as text.
import { settingsOf } from '../lib/machine-record.js';
import {
  APPLY_KEEPS, APPLY_SAME, applyChanges, applyLead, changeText, RANK_MODEL_GOES,
} from '../lib/console-preset-apply.js';
import {
  ALL_MAKERS, knownMakers, MAKER_MAX, makerOptions, MEMO_MAX, NAME_MAX, NO_MAKER, presetForm, presetLabel, presetsOf,
} from '../lib/console-presets.js';
import { str } from '../lib/values.js';
import { api } from './api.js';
import { ask } from './console-ask.js';
import { download } from './console-download.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

const errText = (e) => (e && e.message ? e.message : String(e));

function option(value, label) {
  const o = el('option', '', label);
  o.value = value;
  return o;
}

function button(label, style, fn) {
  const b = el('button', style, label);
  b.type = 'button';
  b.addEventListener('click', fn);
  return b;
}

function field(label, input, max) {
  const box = el('label', 'dd-field');
  box.append(el('span', 'dd-label', label));
  if (max) input.maxLength = max;
  box.append(input);
  return box;
}

// The apply question's body: what changes, line by line, and that the counts stay.
function applyBody(m, p, { changes, rankModel }) {
  const body = el('div', 'preset-ask');
  if (changes.length === 0) {
    body.append(el('p', 'preset-ask-lead', APPLY_SAME));
  } else {
    body.append(el('p', 'preset-ask-lead', applyLead(m, str(p.name))));
    const list = el('ul', 'preset-changes');
    for (const c of changes) list.append(el('li', '', changeText(c)));
    body.append(list);
  }
  if (rankModel) body.append(el('p', 'dd-note', RANK_MODEL_GOES));
  body.append(el('p', 'dd-note', APPLY_KEEPS));
  return body;
}

/**
 * The presets dialog for machine `m`; `maker` is the filter shown (all by default). The machine's
 * settings are asked of the core, so the dialog opened again after a change shows the change.
 */
export async function openPresets(m, maker = ALL_MAKERS) {
  const [list, state] = await Promise.all([api('/api/machines'), api('/api/state?m=' + m)]);
  const presets = (Array.isArray(list) ? list : []).filter((p) => p && typeof p.key === 'string');
  const s = settingsOf(state);
  const body = el('div', 'preset-dlg');
  const again = (filter = maker) => openPresets(m, filter).catch((e) => UI.toast(errText(e), 'err'));
  const step = (fn) => async () => {
    try {
      await fn();
    } catch (e) {
      UI.toast(errText(e), 'err');
    }
  };

  const apply = (p) => step(async () => {
    const file = await api('/api/machine/export?name=' + encodeURIComponent(p.key));
    if (!(await ask('機種を呼び出す', applyBody(m, p, applyChanges(s, file)), '呼び出す'))) return again();
    await api('/api/machine/apply', { m, name: p.key });
    UI.toast('「' + p.name + '」を呼び出しました');
  })();
  const remove = (p) => step(async () => {
    const ok = await UI.confirm('削除', '「' + presetLabel(p.maker, p.name) + '」を削除しますか？', '削除', 'danger');
    if (ok) await api('/api/machine/delete', { name: p.key });
    await again();
  })();

  // The machine's preset now.
  const current = el('div', 'preset-current');
  current.append(el('span', 'dd-label', m + '台目の機種'),
    el('b', 'preset-now', presetLabel(str(s.makerName), str(s.machineName)) || '未設定'));
  body.append(current);

  // Filter and quick choice.
  const shown = presetsOf(presets, maker);
  const filter = el('select', 'preset-filter');
  for (const o of makerOptions(presets)) filter.append(option(o.value, o.label));
  filter.value = maker;
  filter.addEventListener('change', () => again(filter.value));
  const pick = el('select', 'preset-pick');
  shown.forEach((p, i) => pick.append(option(String(i), presetLabel(p.maker, p.name))));
  const pickBtn = button('呼び出す', 'primary', () => {
    const p = shown[Number(pick.value)];
    if (p) apply(p);
  });
  pick.disabled = pickBtn.disabled = shown.length === 0;
  const choose = el('div', 'dd-row');
  choose.append(filter, pick, pickBtn);
  body.append(choose);

  // The list.
  const wrap = el('div', 'preset-list');
  if (shown.length === 0) {
    wrap.append(el('p', 'dd-empty', presets.length ? 'このメーカーの機種はありません' : '保存した機種設定はまだありません'));
  } else {
    const table = el('table', 'dd-table');
    const head = el('tr');
    for (const h of ['メーカー', '機種名', 'メモ', '保存日時', '']) head.append(el('th', '', h));
    const thead = el('thead');
    thead.append(head);
    const tbody = el('tbody');
    for (const p of shown) {
      const row = el('tr');
      row.dataset.key = p.key;
      const memo = el('td', 'preset-memo', str(p.memo));
      memo.title = str(p.memo);
      const btns = el('td', 'dd-btns');
      btns.append(
        button('呼び出す', 'primary', () => apply(p)),
        button('書き出す', '', step(() => download('/api/machine/export?name=' + encodeURIComponent(p.key)))),
        button('削除', 'danger', () => remove(p)),
      );
      row.append(el('td', 'preset-maker', str(p.maker) || NO_MAKER), el('td', 'preset-name', str(p.name)), memo,
        el('td', 'dd-time', str(p.saved)), btns);
      tbody.append(row);
    }
    table.append(thead, tbody);
    wrap.append(table);
  }
  body.append(wrap);

  // Saving the machine's settings as a preset.
  const form = el('fieldset', 'preset-form');
  form.append(el('legend', '', '今の設定を機種として保存'));
  const makerIn = el('input', 'preset-in-maker');
  makerIn.type = 'text';
  makerIn.value = str(s.makerName);
  const makers = el('datalist');
  makers.id = 'preset-makers';
  for (const k of knownMakers(presets)) makers.append(option(k, k));
  makerIn.setAttribute('list', makers.id);
  const nameIn = el('input', 'preset-in-name');
  nameIn.type = 'text';
  nameIn.value = str(s.machineName);
  const memoIn = el('input', 'preset-in-memo');
  memoIn.type = 'text';
  const save = button('保存', 'primary', step(async () => {
    const f = presetForm(makerIn.value, nameIn.value, memoIn.value);
    if (f.error) {
      UI.toast(f.error, 'err');
      nameIn.focus();
      return;
    }
    await api('/api/machine/save', { m, ...f });
    UI.toast('「' + presetLabel(f.maker, f.name) + '」を保存しました');
    await again();
  }));
  form.append(field('メーカー名', makerIn, MAKER_MAX), makers, field('機種名', nameIn, NAME_MAX),
    field('メモ', memoIn, MEMO_MAX), save);
  body.append(form);

  // Reading a preset file.
  const file = el('input', 'preset-file');
  file.type = 'file';
  file.accept = '.json,application/json';
  file.hidden = true;
  file.addEventListener('change', step(async () => {
    const f = file.files && file.files[0];
    if (!f) return;
    const r = await api('/api/machine/import', await f.text());
    UI.toast('「' + presetLabel(r && r.maker, r && r.name) + '」を読み込みました');
    await again();
  }));
  const importRow = el('div', 'dd-row');
  importRow.append(button('ファイルから読み込む…', '', () => file.click()), file);
  body.append(importRow);

  UI.open('機種設定（' + m + '台目）', body, [{ label: '閉じる' }]);
}
