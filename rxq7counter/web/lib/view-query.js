// The overlay page's address: which layout, which widget, which machine, whether to fit the
// window and which background to force. Streaming software keeps these addresses, so every key
// is read leniently and anything unusable means "not given".

import { num, str } from './values.js';

/** The layout an overlay page shows when its address names none. */
export const DEFAULT_LAYOUT = 'dodara風';

/** The page's messages. */
export const MSG_NO_WIDGET = '部品が見つかりません: ';
export const msgNoLayout = (name) => 'レイアウト「' + str(name) + '」を読み込めません';

/**
 * A forced background from the `bg` key: "transparent", or hexadecimal digits (3, 4, 6 or 8,
 * with or without "#") as a "#" colour; "" when absent or unusable.
 */
export function forcedBg(v) {
  const s = str(v).trim();
  if (s.toLowerCase() === 'transparent') return 'transparent';
  const hex = s.startsWith('#') ? s.slice(1) : s;
  return /^(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(hex) ? '#' + hex : '';
}

/**
 * The page's options from its query text and path: { layout, only, machine, fit, bg, motion }. `id`
 * names the one widget to show; on "/widget" `w` does the same when `id` is absent. `m` is the
 * machine for widgets whose own is 0 (0 = the layout's). `motion=0` stills every widget.
 */
export function parseViewQuery(search, pathname) {
  let q;
  try {
    q = new URLSearchParams(typeof search === 'string' ? search : '');
  } catch {
    q = new URLSearchParams('');
  }
  const layout = (q.get('layout') || '').trim() || DEFAULT_LAYOUT;
  let only = q.get('id') || '';
  if (only === '' && typeof pathname === 'string' && /\/widget\/?$/.test(pathname)) only = q.get('w') || '';
  const m = num(q.get('m'), 0);
  return {
    layout,
    only,
    machine: Number.isInteger(m) && m >= 1 && m <= 4 ? m : 0,
    fit: q.get('fit') === '1',
    bg: forcedBg(q.get('bg')),
    motion: q.get('motion') !== '0',
  };
}

/** The scale that fits a canvas of cw × ch into a window of ww × wh, keeping its aspect ratio. */
export function fitScale(ww, wh, cw, ch) {
  const a = num(ww, 0);
  const b = num(wh, 0);
  const c = num(cw, 0);
  const d = num(ch, 0);
  if (!(a > 0 && b > 0 && c > 0 && d > 0)) return 1;
  return Math.min(a / c, b / d);
}
