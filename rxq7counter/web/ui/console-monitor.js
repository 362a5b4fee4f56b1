// The receive monitor: the machine's last received lines from /api/monitor, read every 700 ms
// while the dialog is open, kept scrolled to the bottom when it was there.
import { monitorText } from '../lib/console-comm.js';
import { api } from './api.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

export const MONITOR_MS = 700;

export function openMonitor(m) {
  const body = el('div', 'cs-dialog cm-dialog');
  body.dataset.dialog = 'monitor';
  const area = el('textarea', 'cm-text');
  area.readOnly = true;
  area.rows = 20;
  area.value = '';
  body.append(area);
  let timer = 0;
  let busy = false;
  const pull = async () => {
    if (busy) return;
    busy = true;
    try {
      const text = monitorText(await api('/api/monitor?m=' + m));
      if (area.value !== text) {
        const atBottom = area.scrollTop + area.clientHeight >= area.scrollHeight - 4;
        area.value = text;
        if (atBottom) area.scrollTop = area.scrollHeight;
      }
    } catch (e) {
      area.value = e.message;
    } finally {
      busy = false;
    }
  };
  UI.open('受信モニター（' + m + '台目）', body, [{ label: '閉じる' }], { onClose: () => clearInterval(timer) });
  pull();
  timer = setInterval(pull, MONITOR_MS);
}
