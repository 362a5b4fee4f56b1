// The connection dialog ("通信設定（COMポート・デモ）…"): the number of machines, and per machine
// (one tab each) how it connects — a serial port, the browser's BLE relay or the demo simulator —
// whether it connects at start, and the demo's speed. Edits of every tab are kept until saved.
import {
  connectRefusal, connectToast, connForm, DEMO_SETTINGS, DEMO_SPEEDS, METHODS, MSG_NO_BLE, PAIRING_NOTE,
  portOptions, statusLine,
} from '../lib/console-comm.js';
import {
  bleForm, MSG_BLE_SAVED, PORT_WORDS, portPlatform, rememberPort, savePlan, TYPED_PORTS_KEY, typedPorts, withTypedPorts,
} from '../lib/comm-ports.js';
import { machineCount } from '../lib/console-toolbar.js';
import { api } from './api.js';
import { check, fillSelect, input, row, section, select } from './console-settings-form.js';
import { el, setText } from './dom.js';
import { UI } from './toolkit.js';

/**
 * Opens the dialog on machine m. `ctx`: { info() the last info, onInfo(fn) → unsubscribe, ble:
 * optional { connect(m, before), close(m) } of the browser's relay — `connect` is called straight
 * from the click, `before` saves the settings while the chooser is open }.
 */
function loadTyped() {
  try {
    return typedPorts(localStorage.getItem(TYPED_PORTS_KEY));
  } catch {
    return [];
  }
}

function storeTyped(list) {
  try {
    localStorage.setItem(TYPED_PORTS_KEY, JSON.stringify(list));
  } catch { /* storage off: the paths last for this page */ }
}

export function openComm(m, ctx) {
  const forms = new Map();
  let cur = m;
  let ports = [];
  const formOf = (n) => {
    if (!forms.has(n)) forms.set(n, connForm(ctx.info(), n));
    return forms.get(n);
  };
  const body = el('div', 'cs-dialog cc-dialog');
  body.dataset.dialog = 'comm';
  const top = section(body, '台数');
  const count = select('machineCount', [1, 2, 3, 4].map((n) => ({ value: n, label: n + '台' })), machineCount(ctx.info()));
  row(top, '接続する台数', count);
  const tabs = el('div', 'cc-tabs');
  body.append(tabs);
  const sec = section(body, '接続');
  const status = el('span', 'cc-status');
  row(sec, '状態', status);
  const method = select('method', METHODS, 'com');
  row(sec, '接続方法', method);
  const words = PORT_WORDS[portPlatform(navigator.userAgent)];
  let typed = loadTyped();
  const port = select('port', portOptions([], ''), '');
  const rescan = el('button', 'cp-btn', '再検索');
  rescan.type = 'button';
  row(sec, words.label, port, rescan);
  const path = input('portPath', 'text', '', { placeholder: words.example, spellcheck: 'false', autocomplete: 'off' });
  const usePath = el('button', 'cp-btn', 'このパスを使う');
  usePath.type = 'button';
  row(sec, 'パスを入力', path, usePath);
  sec.append(el('div', 'cs-note', words.note));
  sec.append(el('div', 'cs-note', PAIRING_NOTE));
  const noBle = el('div', 'cs-note cc-warn', MSG_NO_BLE);
  noBle.hidden = !!navigator.bluetooth;
  sec.append(noBle);
  const auto = check('auto', 'ソフト起動時に自動で接続する', false);
  sec.append(auto);
  const demoSec = section(body, 'デモ（模擬データ）');
  const demo = check('demo', 'RX-Q7の代わりに模擬データで動かす（レイアウト作成用）', false);
  demoSec.append(demo);
  const speed = select('demoSpeed', DEMO_SPEEDS, 1);
  row(demoSec, 'デモ速度', speed);
  const demoSetting = select('demoSetting', DEMO_SETTINGS, 0);
  row(demoSec, 'デモの設定', demoSetting);
  const autoBox = auto.querySelector('input');
  const demoBox = demo.querySelector('input');

  const keep = () => {
    const f = formOf(cur);
    Object.assign(f, { method: method.value, port: port.value, auto: autoBox.checked, demo: demoBox.checked, demoSpeed: Number(speed.value), demoSetting: Number(demoSetting.value) });
  };
  const show = () => {
    const f = formOf(cur);
    setText(status, statusLine(connForm(ctx.info(), cur)));
    method.value = f.method;
    fillSelect(port, withTypedPorts(portOptions(ports, f.port), typed), f.port);
    autoBox.checked = f.auto;
    demoBox.checked = f.demo;
    speed.value = String(f.demoSpeed);
    demoSetting.value = String(f.demoSetting || 0);
    port.disabled = f.method === 'ble';
    path.disabled = f.method === 'ble';
    usePath.disabled = f.method === 'ble';
    for (const t of tabs.children) t.className = Number(t.dataset.m) === cur ? 'cc-tab on' : 'cc-tab';
  };
  const buildTabs = () => {
    const n = machineCount(ctx.info());
    if (cur > n) cur = 1;
    tabs.replaceChildren();
    for (let i = 1; i <= n; i++) {
      const t = el('button', 'cc-tab', i + '台目');
      t.type = 'button';
      t.dataset.m = String(i);
      t.addEventListener('click', () => {
        keep();
        cur = i;
        show();
      });
      tabs.append(t);
    }
    show();
  };
  const scan = async () => {
    keep();
    try {
      ports = await api('/api/ports');
    } catch (e) {
      UI.toast(e.message, 'err');
    }
    show();
  };
  method.addEventListener('change', () => {
    keep();
    show();
  });
  rescan.addEventListener('click', scan);
  // A typed path (a link such as the emulator's, a stable name) is chosen and kept for next time.
  const takePath = () => {
    const p = path.value.trim();
    if (!p) return;
    keep();
    formOf(cur).port = p;
    typed = rememberPort(typed, p);
    storeTyped(typed);
    path.value = '';
    show();
  };
  usePath.addEventListener('click', takePath);
  path.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      takePath();
    }
  });
  count.addEventListener('change', async () => {
    keep();
    try {
      await api('/api/config', { machineCount: Number(count.value) });
    } catch (e) {
      UI.toast(e.message, 'err');
    }
  });
  let last = machineCount(ctx.info());
  const off = ctx.onInfo(() => {
    const n = machineCount(ctx.info());
    if (n !== last) {
      last = n;
      buildTabs();
    } else {
      setText(status, statusLine(connForm(ctx.info(), cur)));
    }
  });
  // Every edited machine's record is stored (the current one last, so its answer is the newest);
  // connecting connects again every machine whose record changed, and the current one.
  const saveAll = async (reconnect) => {
    keep();
    formOf(cur);
    for (const s of savePlan(forms, cur, ctx.info(), reconnect)) await api('/api/config', s);
  };
  buildTabs();
  scan();

  UI.open('通信設定', body, [
    {
      label: '切断',
      fn: async () => {
        await saveAll(false);
        if (ctx.ble && typeof ctx.ble.close === 'function') await ctx.ble.close(cur);
        await api('/api/cmd', { m: cur, cmd: 'disconnect' });
        return false;
      },
    },
    { label: '閉じる', fn: () => saveAll(false) },
    {
      label: '保存して接続', style: 'primary',
      fn: async () => {
        keep();
        const f = formOf(cur);
        const refusal = connectRefusal(f);
        if (refusal) {
          UI.toast(refusal, 'err');
          return false;
        }
        if (bleForm(f) && !navigator.bluetooth) {
          // Stored all the same: another browser on this computer can connect it.
          await saveAll(true);
          UI.toast(MSG_BLE_SAVED, '', 8000);
          return true;
        }
        if (bleForm(f) && ctx.ble && typeof ctx.ble.connect === 'function') {
          // The browser shows its device chooser only while this click is handled: ask for it
          // before anything is awaited, and save (which opening the relay needs) while it is open.
          await ctx.ble.connect(cur, () => saveAll(true));
          return true;
        }
        await saveAll(true);
        if (f.method === 'ble' && !f.demo) {
          UI.toast('ツールバーの「BLE接続」を押して、RX-Q7を選んでください');
        } else {
          if (ctx.ble && typeof ctx.ble.close === 'function') await ctx.ble.close(cur);
          UI.toast(connectToast(f));
        }
        return true;
      },
    },
  ], { onClose: off });
}
