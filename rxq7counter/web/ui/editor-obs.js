// The dialog "OBS用URL": how to add a browser source, the whole layout's address with the canvas
// size, and one address per widget with a copy button each.

import { obsUrls } from '../lib/obs-urls.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

function urlRow(url, ...labels) {
  const r = el('div', 'ed-url');
  const head = el('div', 'ed-url-head');
  head.append(...labels);
  const field = el('input', 'ed-url-text');
  field.type = 'text';
  field.readOnly = true;
  field.value = url;
  const copy = el('button', '', 'コピー');
  copy.type = 'button';
  copy.addEventListener('click', async () => {
    await UI.copyText(url);
    UI.toast('コピーしました');
  });
  const line = el('div', 'ed-inline');
  line.append(field, copy);
  r.append(head, line);
  return r;
}

/** Shows the addresses of the layout of editor `ed`. */
export function showObsDialog(ed) {
  const L = ed.layout;
  const list = obsUrls(location.origin, L, 0, ed.ctName());
  const body = el('div', 'ed-obs');
  body.append(el('p', '', 'OBSの「ソース」で「＋」→「ブラウザ」を選び、下のURLを貼り付けます。幅と高さはレイアウト（部品だけのときはその部品）と同じ大きさにしてください。'));
  if (ed.dirty) body.append(el('p', 'ed-warn', '※保存していない変更はOBSに反映されません'));
  body.append(el('h4', '', 'レイアウト全体'), urlRow(list.view.url, el('b', '', L.name), el('span', 'ed-dim', '幅' + L.width + '×高さ' + L.height)));
  body.append(el('h4', '', '部品ごと'));
  if (!list.widgets.length) body.append(el('p', 'ed-dim', '部品がありません'));
  for (const w of list.widgets) {
    body.append(urlRow(w.url, el('span', 'ed-icon', w.icon), el('span', '', w.hint ? w.name + '：' + w.hint : w.name), el('span', 'ed-dim', '幅' + w.w + '×高さ' + w.h)));
  }
  body.append(el('p', 'ed-note', '台を選ぶときはURLの最後に「&m=」と台の番号（1〜4）を付けます（例：&m=2）。レイアウトを保存すると、OBSの表示も自動で新しくなります。'));
  UI.open('OBS用URL', body, [{ label: '閉じる', style: 'primary' }]);
}
