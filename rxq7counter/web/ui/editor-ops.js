// The layout operations of the top bar: new, save as, delete, JSON import and export and the
// preview window. Every one that writes a stored layout under a name that exists asks first;
// errors are toasts and leave the open layout as it is.

import { NEW_DEFAULT_NAME, NEW_SIZES, newLayoutDoc, previewSize } from '../lib/editor-layout-ops.js';
import { copyName, exportFileName, readImport } from '../lib/editor-names.js';
import { layoutText, NEW_LAYOUT_NAME, normalizeLayout } from '../lib/layout.js';
import { viewUrl } from '../lib/obs-urls.js';
import { el } from './dom.js';
import { layoutExists, removeLayout } from './editor-api.js';
import { UI } from './toolkit.js';

const DISCARD = ['未保存の変更', '保存していない変更があります。破棄しますか？', '破棄'];
const MSG_NEED_NAME = 'レイアウト名を入れてください';

/**
 * True when the name is free, or the user agreed to write over the stored layout. A name that is
 * not listed may still be one the core stores under a listed name (its name rule trims and
 * replaces characters), so the core is asked.
 */
async function mayWrite(ed, name) {
  if (!ed.names.includes(name) && !(await layoutExists(name))) return true;
  return UI.confirm('上書き', '「' + name + '」は既にあります。上書きしますか？', '上書き');
}

/** Whether something was typed for a layout name; says so when not. */
function nameGiven(text) {
  if (String(text).trim() !== '') return true;
  UI.toast(MSG_NEED_NAME, 'err');
  return false;
}

/** Asks for a layout name: the name as typed, or "" when cancelled or empty. */
async function askName(title, label, value) {
  const answer = await UI.prompt(title, label, value);
  if (answer === null || !nameGiven(answer)) return '';
  return answer;
}

export async function saveAs(ed) {
  if (!ed.layout) return;
  const name = await askName('名前を付けて保存', 'レイアウト名', copyName(ed.name));
  if (!name || !(await mayWrite(ed, name))) return;
  const doc = { ...ed.layout, name };
  await ed.store(name, doc, (saved) => ed.renamed(saved));
}

export async function deleteLayout(ed) {
  if (!ed.layout) return;
  const name = ed.name;
  if (!(await UI.confirm('レイアウトを削除', '「' + name + '」を削除します。元に戻せません。', '削除', 'danger'))) return;
  try {
    await removeLayout(name);
  } catch (e) {
    UI.toast(e.message, 'err');
    return;
  }
  ed.setDirty(false);
  UI.toast('削除しました：' + name);
  await ed.refreshList();
  const next = ed.names.find((n) => n !== name);
  if (next && (await ed.open(next))) return;
  const doc = { name: NEW_LAYOUT_NAME, width: 1920, height: 1080, bg: 'transparent', widgets: [] };
  ed.show(doc, NEW_LAYOUT_NAME);
  await ed.save();
}

function radios(name, choices) {
  const box = el('div', 'ed-radios');
  choices.forEach(([value, label], i) => {
    const l = el('label', 'ed-check');
    const r = el('input');
    r.type = 'radio';
    r.name = name;
    r.value = value;
    r.checked = i === 0;
    l.append(r, el('span', '', label));
    box.append(l);
  });
  return box;
}

export function newLayout(ed) {
  const body = el('div', 'ed-form');
  const nameField = el('input', 'ui-field');
  nameField.type = 'text';
  nameField.name = 'name';
  nameField.value = NEW_DEFAULT_NAME;
  const size = el('select', 'ui-field');
  size.name = 'size';
  NEW_SIZES.forEach(([w, h, label], i) => {
    const o = el('option', '', label);
    o.value = String(i);
    size.append(o);
  });
  const labelled = (text, control) => {
    const l = el('label', 'ed-form-row');
    l.append(el('span', '', text), control);
    return l;
  };
  body.append(
    labelled('レイアウト名', nameField),
    labelled('大きさ', size),
    labelled('背景', radios('bg', [['transparent', '透明（OBSで重ねる）'], ['solid', '色を付ける']])),
    labelled('中身', radios('content', [['empty', '空から作る'], ['copy', '今のレイアウトをコピー']])),
  );
  UI.open('新しいレイアウト', body, [
    { label: 'キャンセル' },
    {
      label: '作成',
      style: 'primary',
      fn: async () => {
        const name = nameField.value;
        if (name.trim() === '') {
          nameField.focus();
          return false;
        }
        const [width, height] = NEW_SIZES[Number(size.value)] || NEW_SIZES[0];
        const choice = {
          name, width, height,
          transparent: body.querySelector('input[name="bg"]:checked').value === 'transparent',
          copy: body.querySelector('input[name="content"]:checked').value === 'copy',
        };
        UI.close();
        if (ed.dirty && !(await UI.confirm(...DISCARD))) return undefined;
        if (!(await mayWrite(ed, name))) return undefined;
        const doc = normalizeLayout(newLayoutDoc(choice, ed.layout), name);
        await ed.store(name, doc, (saved) => ed.show(doc, saved));
        return undefined;
      },
    },
  ]);
}

/** Reads a chosen .json file and saves it as a layout, asking before a name that exists. */
export async function importFile(ed, file) {
  let text;
  try {
    text = await file.text();
  } catch (e) {
    UI.toast(e.message, 'err');
    return;
  }
  const r = readImport(text, file.name);
  if (r.error) {
    UI.toast(r.error, 'err');
    return;
  }
  const name = await askName('JSON読込', '保存するレイアウト名', r.name);
  if (!name) return;
  if (ed.dirty && !(await UI.confirm(...DISCARD))) return;
  if (!(await mayWrite(ed, name))) return;
  const doc = normalizeLayout(r.doc, name);
  await ed.store(name, doc, (saved) => ed.show(doc, saved));
}

export function exportLayout(ed) {
  if (!ed.layout) return;
  const blob = new Blob([layoutText(ed.layout)], { type: 'application/json' });
  const a = el('a');
  a.href = URL.createObjectURL(blob);
  a.download = exportFileName(ed.name);
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

export function preview(ed) {
  if (!ed.layout) return;
  if (ed.dirty) UI.toast('保存していない変更は表示確認に反映されません');
  const { width, height } = previewSize(ed.layout, screen.availWidth, screen.availHeight);
  window.open(viewUrl('', ed.name), 'rxq7view', 'width=' + width + ',height=' + height);
}
