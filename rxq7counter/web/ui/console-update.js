// The update notice: some seconds after start the console reads a latest-version document from
// `updateUrl` (no address, no request) and, when it names a newer version that the player did
// not set aside, says so in a dialog. It waits while another dialog is open. Every failure is
// silent: the console works the same without it.
import { SKIP_KEY, updateNotice } from '../lib/console-update.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

const FIRST_MS = 3000;
const RETRY_MS = 5000;

function skipped() {
  try {
    return localStorage.getItem(SKIP_KEY) || '';
  } catch {
    return '';
  }
}

function show(n, downloadUrl) {
  const body = el('div', 'upd');
  body.append(el('p', 'cd-note', n.text));
  if (n.notes.length) {
    const ul = el('ul', 'upd-notes');
    for (const t of n.notes) ul.append(el('li', '', t));
    body.append(ul);
  }
  body.append(el('p', 'cd-small', '集計データ・レイアウト・設定は、新しい版でもそのまま使えます。'));
  const buttons = [];
  if (downloadUrl) {
    buttons.push({ label: 'ダウンロードページを開く', style: 'primary', fn: () => { window.open(downloadUrl, '_blank', 'noopener'); } });
  }
  buttons.push({
    label: 'この版では表示しない',
    fn: () => {
      try {
        localStorage.setItem(SKIP_KEY, n.version);
      } catch { /* storage off */ }
    },
  });
  buttons.push({ label: 'あとで' });
  UI.open('アップデートのお知らせ', body, buttons);
}

/** Starts the check: `current()` gives the core's version. Does nothing without an address. */
export function checkForUpdate(updateUrl, downloadUrl, current) {
  if (!updateUrl) return;
  setTimeout(async () => {
    let doc;
    try {
      const res = await fetch(updateUrl, { cache: 'no-store' });
      if (!res.ok) return;
      doc = await res.json();
    } catch {
      return;
    }
    const attempt = () => {
      const n = updateNotice(doc, current(), skipped());
      if (!n) return;
      if (UI.isOpen()) setTimeout(attempt, RETRY_MS);
      else show(n, downloadUrl);
    };
    attempt();
  }, FIRST_MS);
}
