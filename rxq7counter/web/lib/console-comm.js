// The connection dialog's rules: the choices it shows, the port list with a missing configured
// port, and the connection record it saves (with its refusal when nothing to connect is chosen).
import { arr, num, obj, str } from './values.js';

export const MSG_CHOOSE_PORT = 'COMポートを選んでください';
export const MSG_NO_BLE = 'このブラウザはBLEに対応していません。BLEの設定は保存できます。接続は Bluetooth に対応したブラウザ（Chrome・Edge）で行ってください。';
export const DEMO_SPEEDS = [
  { value: 1, label: '実機と同じ' }, { value: 3, label: '3倍' }, { value: 10, label: '10倍' },
  { value: 30, label: '30倍' }, { value: 100, label: '100倍' },
];
/** The demo's odds: the usual ones, or a setting of the example preset's setting table. */
export const DEMO_SETTINGS = [
  { value: 0, label: '通常' }, ...[1, 2, 3, 4, 5, 6].map((n) => ({ value: n, label: '設定' + n + '（例の設定判別表）' })),
];
export const METHODS = [
  { value: 'com', label: 'COMポート（Bluetooth SPP / Windows）' },
  { value: 'ble', label: 'BLE（ブラウザ経由 / Mac・Windows）' },
];
export const PAIRING_NOTE = 'COMポート：RX-Q7をパソコンのBluetooth設定でペアリングすると、シリアルポートとして一覧に出ます。BLE：ペアリングは不要です。保存したあと、ツールバーの「BLE接続」を押してRX-Q7を選んでください。';

/** The connection settings of machine m from the info, as the dialog edits them. */
export function connForm(info, m) {
  const list = arr(obj(info).conns);
  const c = obj(list.find((x) => obj(x).m === m) || list[m - 1]);
  const cfg = obj(c.cfg);
  const speed = num(cfg.demoSpeed, 1);
  const form = {
    status: str(c.status) || '未接続', err: str(c.err),
    method: cfg.ble === true ? 'ble' : 'com', port: str(cfg.port), auto: cfg.auto === true, demo: cfg.demo === true,
    demoSpeed: DEMO_SPEEDS.some((d) => d.value === speed) ? speed : 1,
  };
  // The demo's setting only when one is chosen (the core leaves 0 out too).
  if (cfg.demoSetting !== 0 && DEMO_SETTINGS.some((d) => d.value === cfg.demoSetting)) form.demoSetting = cfg.demoSetting;
  return form;
}

/** The status line of a form: the status, and its error after "：". */
export function statusLine(form) {
  const f = obj(form);
  return f.err ? str(f.status) + '：' + str(f.err) : str(f.status);
}

/** The port choices: the list from the core, a configured port that is missing marked as such. */
export function portOptions(ports, configured) {
  const opts = [{ value: '', label: '（選んでください）' }];
  for (const p of arr(ports)) {
    const name = str(obj(p).name);
    if (!name) continue;
    const desc = str(obj(p).desc);
    opts.push({ value: name, label: desc ? name + '（' + desc + '）' : name });
  }
  const c = str(configured);
  if (c && !opts.some((o) => o.value === c)) opts.push({ value: c, label: c + '（見つかりません）' });
  return opts;
}

/** The `conn` record the core stores for a form (`demoSetting` only when a setting is chosen). */
export function connRecord(form) {
  const f = obj(form);
  const out = { port: str(f.port), auto: f.auto === true, demo: f.demo === true, demoSpeed: num(f.demoSpeed, 1), ble: f.method === 'ble' };
  const setting = Math.trunc(num(f.demoSetting, 0));
  if (setting > 0) out.demoSetting = setting;
  return out;
}

/** An error text when "保存して接続" must refuse the form, else "". */
export function connectRefusal(form) {
  const f = obj(form);
  return !f.demo && f.method !== 'ble' && !str(f.port) ? MSG_CHOOSE_PORT : '';
}

/** What "保存して接続" says once the core took the record (BLE without demo connects the relay instead). */
export function connectToast(form) {
  const f = obj(form);
  return f.demo ? 'デモを開始しました' : str(f.port) + ' に接続します';
}

/** The monitor's text from the core's lines. */
export function monitorText(lines) {
  const l = arr(lines).filter((x) => typeof x === 'string');
  return l.length ? l.join('\n') : '（受信データなし）';
}
