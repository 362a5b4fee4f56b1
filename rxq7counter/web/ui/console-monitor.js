// The receive monitor: the machine's last lines from /api/monitor, read every 700 ms while the
// dialog is open and not paused, kept scrolled to the bottom when it was there. What the core
// sent to the board is shown inline after "→ "; the view can be paused, filtered, copied and
// cleared (clearing hides what is there now, the core keeps its lines).
import { monitorCopy, monitorView } from '../lib/console-monitor.js';
import { api } from './api.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

export const MONITOR_MS = 700;
const MSG_EMPTY = '（受信データなし）';

function toolButton(label, title) {
  const b = el('button', 'cm-tool', label);
  b.type = 'button';
  b.title = title;
  return b;
}

function monitorParts() {
  const body = el('div', 'cs-dialog cm-dialog');
  body.dataset.dialog = 'monitor';
  const bar = el('div', 'cm-bar');
  const pause = toolButton('一時停止', '表示の更新を止める／再開する');
  pause.setAttribute('aria-pressed', 'false');
  const filter = el('input', 'cm-filter');
  filter.type = 'search';
  filter.placeholder = '絞り込み（例：$CNT）';
  filter.setAttribute('aria-label', '絞り込み');
  const copy = toolButton('コピー', '表示中の行をコピー');
  const clear = toolButton('表示をクリア', '今ある行を表示から消す（本体の記録は消えません）');
  const legend = el('span', 'cm-legend', '→ は本体からRX-Q7へ送ったもの');
  bar.append(pause, filter, copy, clear, legend);
  const view = el('textarea', 'cm-text');
  view.readOnly = true;
  view.rows = 20;
  view.spellcheck = false;
  body.append(bar, view);
  return { body, pause, filter, copy, clear, view };
}

function drawLines(view, entries, failure) {
  const text = failure || (entries.length ? monitorCopy(entries) : MSG_EMPTY);
  if (view.value === text) return;
  const atBottom = view.scrollTop + view.clientHeight >= view.scrollHeight - 4;
  view.value = text;
  if (atBottom) view.scrollTop = view.scrollHeight;
}

export function openMonitor(m) {
  const p = monitorParts();
  const s = { lines: [], mark: '', paused: false, key: null, failure: '' };
  const draw = () => {
    const entries = monitorView(s.lines, s.mark, p.filter.value);
    const key = s.failure + '\n' + p.filter.value + '\n' + s.mark + '\n' + (s.lines[s.lines.length - 1] || '') + '\n' + entries.length;
    if (key === s.key) return;
    s.key = key;
    drawLines(p.view, entries, s.failure);
  };
  let timer = 0;
  let busy = false;
  const pull = async () => {
    if (busy || s.paused) return;
    busy = true;
    try {
      s.lines = await api('/api/monitor?m=' + m + '&sent=1');
      s.failure = '';
    } catch (e) {
      s.failure = e.message;
    } finally {
      busy = false;
    }
    if (!s.paused) draw();
  };
  p.pause.addEventListener('click', () => {
    s.paused = !s.paused;
    p.pause.textContent = s.paused ? '再開' : '一時停止';
    p.pause.setAttribute('aria-pressed', s.paused ? 'true' : 'false');
    p.pause.classList.toggle('on', s.paused);
    if (!s.paused) pull();
  });
  p.filter.addEventListener('input', draw);
  p.copy.addEventListener('click', async () => {
    const ok = await UI.copyText(monitorCopy(monitorView(s.lines, s.mark, p.filter.value)));
    UI.toast(ok ? 'コピーしました' : 'コピーできません', ok ? '' : 'err');
  });
  p.clear.addEventListener('click', () => {
    s.mark = s.lines.length ? s.lines[s.lines.length - 1] : '';
    draw();
  });
  UI.open('受信モニター（' + m + '台目）', p.body, [{ label: '閉じる' }], { onClose: () => clearInterval(timer) });
  pull();
  timer = setInterval(pull, MONITOR_MS);
}
