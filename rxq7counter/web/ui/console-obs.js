// The OBS address dialog: choose a layout and a machine, then copy the address of the whole
// layout or of one widget for a browser source (addresses from lib/obs-urls.js).
import { machineOptions } from '../lib/console-toolbar.js';
import { obsUrls } from '../lib/obs-urls.js';
import { normalizeLayout } from '../lib/layout.js';
import { api } from './api.js';
import { obsAdder } from './console-obs-add.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

/** Copies `text` and says how it went. */
export async function copyWithNotice(text) {
  if (await UI.copyText(text)) UI.toast('コピーしました');
  else UI.toast('コピーできませんでした。アドレスを選んで Ctrl+C（⌘C）でコピーしてください', 'err', 6000);
}

function copyButton(url) {
  const b = el('button', 'obs-copy', 'コピー');
  b.type = 'button';
  b.addEventListener('click', () => copyWithNotice(url));
  return b;
}

const sizeText = (w, h) => (Number.isFinite(w) && Number.isFinite(h) ? w + ' × ' + h : '');

/**
 * Opens the dialog, starting at layout `current` and machine 0 (the layout's own); the machine
 * choices are the `count` configured machines.
 */
export async function openObs(current, ctName, count = 4) {
  let names = [];
  try {
    const list = await api('/api/layouts');
    names = Array.isArray(list) ? list.filter((n) => typeof n === 'string') : [];
  } catch (e) {
    UI.toast(e.message, 'err');
    return;
  }
  const body = el('div', 'obs');
  if (names.length === 0) {
    body.append(el('p', 'cd-note', 'レイアウトがまだありません。［表示］→［レイアウトを編集（デザイン変更）］で作ってください。'));
    UI.open('OBS用URL', body, [{ label: '閉じる' }]);
    return;
  }
  const pick = el('div', 'obs-pick');
  const layoutSel = el('select');
  layoutSel.name = 'layout';
  for (const n of names) {
    const o = el('option', '', n);
    o.value = n;
    layoutSel.append(o);
  }
  layoutSel.value = names.includes(current) ? current : names[0];
  const machineSel = el('select');
  machineSel.name = 'm';
  for (const { value: v, label } of [{ value: 0, label: 'レイアウトの設定どおり' }, ...machineOptions(count)]) {
    const o = el('option', '', label);
    o.value = String(v);
    machineSel.append(o);
  }
  const l1 = el('label', '', 'レイアウト');
  l1.append(layoutSel);
  const l2 = el('label', '', '台');
  l2.append(machineSel);
  pick.append(l1, l2);
  const adder = await obsAdder();
  if (adder) pick.append(adder.control);
  const out = el('div', 'obs-out');
  body.append(pick,
    el('p', 'cd-note', 'OBS の「ブラウザ」ソースにアドレスを貼り付けます。幅と高さはレイアウト（部品）の大きさに合わせてください。'),
    out);

  let asked = 0;
  async function draw() {
    const mine = ++asked;
    const name = layoutSel.value;
    let doc;
    try {
      doc = await api('/api/layout?name=' + encodeURIComponent(name));
    } catch (e) {
      if (mine === asked) out.replaceChildren(el('p', 'cd-note', 'レイアウト「' + name + '」を読み込めません：' + e.message));
      return;
    }
    if (mine !== asked) return;
    const layout = normalizeLayout(doc && typeof doc === 'object' ? doc : {}, name);
    const list = obsUrls(location.origin, layout, Number(machineSel.value), ctName);
    const whole = el('div', 'obs-whole');
    whole.append(el('strong', '', '画面全体'), el('span', 'obs-url', list.view.url),
      el('span', 'obs-size', sizeText(list.view.width, list.view.height)), copyButton(list.view.url));
    if (adder) whole.append(adder.button(name, '', Number(machineSel.value)));
    const table = el('table', 'obs-table');
    const head = el('tr');
    for (const h of ['部品', '内容', '大きさ', 'URL', '']) head.append(el('th', '', h));
    table.append(head);
    for (const w of list.widgets) {
      const tr = el('tr');
      tr.append(el('td', '', w.name || String(w.type || '')), el('td', '', w.hint), el('td', 'obs-size', sizeText(w.w, w.h)),
        el('td', 'obs-url', w.url));
      const td = el('td');
      td.append(copyButton(w.url));
      if (adder) td.append(adder.button(name, w.id, Number(machineSel.value)));
      tr.append(td);
      table.append(tr);
    }
    out.replaceChildren(whole);
    if (list.widgets.length) out.append(el('p', 'cd-note', '部品ごとのURL（ひとつの部品だけを表示します）'), table);
  }
  layoutSel.addEventListener('change', draw);
  machineSel.addEventListener('change', draw);
  UI.open('OBS用URL', body, [{ label: '閉じる' }]);
  await draw();
}
