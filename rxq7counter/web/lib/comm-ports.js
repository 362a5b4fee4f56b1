// The connection dialog's port rules beyond the list: the platform's words for its ports, the
// paths the user typed before (kept in the browser), and what "保存して接続" stores and connects.
import { connForm, connRecord } from './console-comm.js';
import { arr, obj, str } from './values.js';

/** The local-storage key of the typed port paths. */
export const TYPED_PORTS_KEY = 'rxq7.typedPorts';
/** How many typed paths are kept (the newest first). */
export const TYPED_PORTS_MAX = 8;

/** The platform from a user-agent text: "win", "mac" or "linux". */
export function portPlatform(ua) {
  const u = str(ua);
  if (/Windows/i.test(u)) return 'win';
  if (/Mac OS X|Macintosh/i.test(u)) return 'mac';
  return 'linux';
}

/** The words of each platform for the port row, its note and the path field's example. */
export const PORT_WORDS = {
  win: { label: 'COMポート', note: 'COM3 などのCOMポートを選びます。', example: 'COM3' },
  mac: { label: 'シリアルポート', note: '/dev/cu.* のポートを選びます（/dev/tty.* ではなく cu の方）。', example: '/dev/cu.usbserial-XXXX' },
  linux: {
    label: 'シリアルポート',
    note: '/dev/serial/by-id/ の名前を選ぶと、抜き差しや再起動で /dev/ttyUSB の番号が変わっても同じボードにつながります。',
    example: '/dev/serial/by-id/… やエミュレータのリンク',
  },
};

/** The typed paths as stored: strings, blanks and doubles dropped, at most TYPED_PORTS_MAX. */
export function typedPorts(stored) {
  let list = [];
  try {
    list = arr(JSON.parse(str(stored) || '[]'));
  } catch {
    list = [];
  }
  const out = [];
  for (const p of list) {
    const t = typeof p === 'string' ? p.trim() : '';
    if (t && !out.includes(t)) out.push(t);
  }
  return out.slice(0, TYPED_PORTS_MAX);
}

/** The typed paths after using `path`: it first, the others after it. */
export function rememberPort(list, path) {
  const p = str(path).trim();
  const rest = arr(list).filter((x) => x !== p);
  return (p ? [p, ...rest] : rest).slice(0, TYPED_PORTS_MAX);
}

/**
 * The port choices with the typed paths: the core's list (from portOptions), then each typed
 * path it does not hold, marked as typed (a configured path that is one of them is not "missing").
 */
export function withTypedPorts(options, typed) {
  const list = arr(typed);
  const out = arr(options).filter((o) => !(list.includes(obj(o).value) && /（見つかりません）$/.test(str(obj(o).label))));
  for (const p of list) {
    if (typeof p === 'string' && !out.some((o) => obj(o).value === p)) out.push({ value: p, label: p + '（入力したパス）' });
  }
  return out;
}

/**
 * What the dialog stores: { m, conn, reconnect } per edited machine, the current one last (its
 * answer is then the newest). With `connect`, every machine whose record changed is connected
 * again, and the current one always.
 */
export function savePlan(forms, cur, info, connect) {
  const plan = [];
  const entries = (forms instanceof Map ? [...forms] : []).sort((a, b) => (a[0] === cur) - (b[0] === cur) || a[0] - b[0]);
  for (const [m, f] of entries) {
    const conn = connRecord(f);
    const before = connRecord(connForm(info, m));
    const changed = JSON.stringify(conn) !== JSON.stringify(before);
    plan.push({ m, conn, reconnect: connect && (m === cur || changed) });
  }
  if (!plan.some((p) => p.m === cur)) plan.push({ m: cur, conn: connRecord(connForm(info, cur)), reconnect: connect });
  return plan;
}

/** True when the form connects through the browser's Bluetooth relay. */
export const bleForm = (form) => obj(form).method === 'ble' && obj(form).demo !== true;

/** What "保存して接続" says when a BLE choice was stored in a browser without Bluetooth. */
export const MSG_BLE_SAVED = 'BLEの設定を保存しました。接続には Bluetooth に対応したブラウザ（Chrome・Edge）が必要です。';
