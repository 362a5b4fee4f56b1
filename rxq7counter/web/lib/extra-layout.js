// The console's extra layout "全画面_OBSなし": a full-screen view for players who stream without
// streaming software, made once per browser from the shipped "OBS_オリジナル" (the panels) and
// "OBS_縦配信" (the bonus meter). The layout is built from copies of the shipped documents by
// the widgets' ids, so a player's edits of those layouts never leak into it.

import { arr, obj } from './values.js';

export const EXTRA_LAYOUT = '全画面_OBSなし';
/** The shipped layouts it is made from: the panels and the meter. */
export const EXTRA_FROM = ['OBS_オリジナル', 'OBS_縦配信'];
/** The browser storage key that says the extra layout was made ("1"). */
export const EXTRA_DONE_KEY = 'rxq7.fsl';

const copy = (v) => JSON.parse(JSON.stringify(v));

// The widgets of the first document that the extra layout changes or copies, and the panel of
// the second (besides its first meter).
const NEEDED = ['box78', 'label82', 'value83', 'label84', 'value85', 'label86', 'value87', 'box100', 'payout102', 'machinebox103', 'box105', 'graph106'];
const NEEDED_VERTICAL = ['box152'];

const widgetsOf = (doc) => arr(obj(doc).widgets).filter((w) => obj(w) === w);
const find = (widgets, id) => widgets.find((w) => obj(w).id === id);
const place = (w, box) => Object.assign(w, box);

/**
 * What the two documents lack for the extra layout, as texts naming the layout and the widget
 * (empty when both are usable).
 */
export function extraLayoutMissing(original, vertical) {
  const ow = widgetsOf(original);
  const vw = widgetsOf(vertical);
  const out = NEEDED.filter((id) => !find(ow, id)).map((id) => `「${EXTRA_FROM[0]}」の部品 ${id}`);
  for (const id of NEEDED_VERTICAL) if (!find(vw, id)) out.push(`「${EXTRA_FROM[1]}」の部品 ${id}`);
  if (!vw.some((w) => w.type === 'meter')) out.push(`「${EXTRA_FROM[1]}」のレベルメーター`);
  return out;
}

/**
 * The extra layout from the shipped "OBS_オリジナル" (`original`) and "OBS_縦配信" (`vertical`):
 * the first's copy on a dark background with the GAME panel grown to hold two more rows (最大ハマり,
 * 最高連続), the payout panel and the machine box taller, the graph moved into the middle, and
 * the second's meter panel and meter below the graph. Neither input is changed. Null when a
 * document lacks a widget it needs (`extraLayoutMissing` says which).
 */
export function buildExtraLayout(original, vertical) {
  if (extraLayoutMissing(original, vertical).length > 0) return null;
  const doc = copy(obj(original));
  // The console sounds its own events on this screen; the on-stream toasts stay in the overlay.
  doc.widgets = arr(doc.widgets).filter((w) => obj(w).type !== 'alert');
  const widgets = doc.widgets;
  const get = (id) => find(widgets, id);
  doc.name = EXTRA_LAYOUT;
  doc.bg = '#05060b';

  get('box78').h = 500;
  const rows = [['label82', 800], ['value83', 796], ['label84', 858], ['value85', 854], ['label86', 916], ['value87', 912]];
  for (const [id, y] of rows) get(id).y = y;
  const label = get('label86');
  const value = get('value87');
  const more = [['最大ハマり', 'maxHamari', 974], ['最高連続', 'maxChain', 1024]];
  more.forEach(([text, field, y], i) => {
    const l = copy(label);
    l.id = 'fsl' + i;
    l.y = y;
    l.p = { ...obj(l.p), text };
    const v = copy(value);
    v.id = 'fsv' + i;
    v.y = y - 4;
    v.h = 36;
    v.p = { ...obj(v.p), field };
    widgets.push(l, v);
  });

  get('box100').h = 386;
  get('payout102').h = 328;
  get('machinebox103').h = 148;
  place(get('box105'), { x: 376, y: 172, w: 1168, h: 420 });
  place(get('graph106'), { x: 388, y: 182, w: 1144, h: 400 });

  const vw = widgetsOf(vertical);
  const box = copy(find(vw, 'box152'));
  const meter = copy(vw.find((w) => w.type === 'meter'));
  widgets.push(
    place(box, { id: 'fsb', x: 376, y: 606, w: 1168, h: 464 }),
    place(meter, {
      id: 'fsm', x: 392, y: 616, w: 1136, h: 444,
      p: { ...obj(meter.p), cols: 14, valueSize: 22, showRen: true, dir: 'nowLeft' },
    }),
  );
  return doc;
}

/**
 * Makes the extra layout once per browser. `io` gives the steps:
 * `storage` (getItem/setItem), `listLayouts()` → names, `fetchShipped(name)` → the shipped
 * document, `saveLayout(name, doc)`. Unless the key is set: when the list lacks the extra
 * layout it is built and saved; then the key is set (also when the layout already existed).
 * Any failure ends it without setting the key, so the next page load tries again. Resolves to
 * "done" (the key was set), "created", "existed" or "failed".
 */
export async function ensureExtraLayout(io) {
  const { storage, listLayouts, fetchShipped, saveLayout } = obj(io);
  try {
    if (storage.getItem(EXTRA_DONE_KEY)) return 'done';
    const names = arr(await listLayouts());
    let result = 'existed';
    if (!names.includes(EXTRA_LAYOUT)) {
      const [original, vertical] = await Promise.all(EXTRA_FROM.map((n) => fetchShipped(n)));
      const doc = buildExtraLayout(original, vertical);
      if (!doc) return 'failed';
      await saveLayout(EXTRA_LAYOUT, doc);
      result = 'created';
    }
    storage.setItem(EXTRA_DONE_KEY, '1');
    return result;
  } catch {
    return 'failed';
  }
}

/**
 * The core's side of those steps over a fetch function (the page's `fetch`): the list from
 * /api/layouts, the shipped documents from /layouts/<name>.json, saving with a POST of
 * /api/layout. A failed answer rejects.
 */
export function layoutIO(fetchFn, base = '') {
  const json = async (res, what) => {
    if (!res.ok) throw new Error(`${what}: ${res.status}`);
    return JSON.parse(await res.text());
  };
  return {
    listLayouts: async () => json(await fetchFn(base + '/api/layouts', { cache: 'no-store' }), '/api/layouts'),
    fetchShipped: async (name) => json(await fetchFn(base + '/layouts/' + encodeURIComponent(name) + '.json', { cache: 'no-store' }), name),
    saveLayout: async (name, doc) => {
      const res = await fetchFn(base + '/api/layout?name=' + encodeURIComponent(name), {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(doc, null, 1),
      });
      if (!res.ok) throw new Error(`/api/layout: ${res.status}`);
    },
  };
}
