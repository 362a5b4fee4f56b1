// What shows that a widget on a stage drew itself, and drew the core's data where it shows any,
// by widget type; and which widget of each type the smoke pass opens alone.
import { readdirSync, readFileSync } from 'node:fs';

import { LAYOUTS_DIR } from '../../tools/layouts/make-layouts.mjs';

/** The shipped layouts, by name, from the files in web/layouts/. */
export function shippedLayouts() {
  return readdirSync(LAYOUTS_DIR).filter((f) => f.endsWith('.json')).sort()
    .map((f) => ({ name: f.slice(0, -'.json'.length), doc: JSON.parse(readFileSync(LAYOUTS_DIR + f, 'utf8')) }));
}

// The widget of a type to open alone, where one of them shows more of the data than the first.
const PREFER = {
  value: (w) => w.p && w.p.field === 'games',
  label: (w) => w.p && /\{\w+/.test(String(w.p.text)),
};

/** One widget of each type found in the layouts: { type, layout, id }, sorted by type. */
export function oneOfEachType(layouts) {
  const byType = new Map();
  for (const { name, doc } of layouts) {
    for (const w of doc.widgets) {
      const was = byType.get(w.type);
      const better = PREFER[w.type] && PREFER[w.type](w) && !(was && was.preferred);
      if (!was || better) byType.set(w.type, { type: w.type, layout: name, id: w.id, preferred: !!better });
    }
  }
  return [...byType.values()].sort((a, b) => a.type.localeCompare(b.type)).map(({ type, layout, id }) => ({ type, layout, id }));
}

/** The data the checks compare with, from /api/state of a stopped machine and its settings. */
export function expectedData(state) {
  const s = state.stats;
  return {
    games: s.games, bigCount: s.bigCount, regCount: s.regCount, ctCount: s.ctCount, payouts: s.payouts,
    gains: state.history.map((b) => String(b.gain)),
    machineName: state.settings.machineName, gcdName: state.settings.gcdName,
    settingEst: s.settingEst || null,
  };
}

/**
 * Runs in the page: the widgets of `list` ([{ id, type, p }]) under `root` (a selector) that do
 * not yet show what they should, as "type id: what" (with `done`, whether there are none). A type
 * without a check is reported, so a new widget type cannot pass unseen.
 */
export function notShown([root, list, data, done]) {
  const digits = (t) => (/\d/.test(t) ? Number(t.replace(/\D/g, '')) : NaN);
  const text = (e, sel) => { const x = e.querySelector(sel); return x ? x.textContent : ''; };
  const drawn = (e) => { const x = e.querySelector('.tl-text'); return !!x && x.style.fontSize !== ''; };
  const counts = { BB: data.bigCount, RB: data.regCount, CT: data.ctCount };
  const checks = {
    value: (e, p) => drawn(e) && (!(p.field in data) || digits(text(e, '.tl-text')) === data[p.field]),
    label: (e) => drawn(e) && text(e, '.tl-text') !== '' && !/\{\w+/.test(text(e, '.tl-text')),
    // One of its own words (an empty one shows nothing).
    status: (e, p) => drawn(e) && [p.normalText, p.bigText, p.regText, p.ctText, p.stopText]
      .map((t) => t || '').includes(text(e, '.tl-text')),
    box: (e) => e.offsetWidth > 0 && e.offsetHeight > 0,
    image: (e) => { const i = e.querySelector('img'); return !!i && i.complete && i.naturalWidth > 0; },
    machinebox: (e) => e.textContent.includes(data.machineName),
    gcd: (e, p) => text(e, '.gcd-title') === (p.title || data.gcdName),
    history: (e) => [...e.querySelectorAll('tbody td')].some((td) => data.gains.includes(td.textContent)),
    payout: (e) => {
      const rows = [...e.querySelectorAll('tr[data-row]')];
      return rows.length > 0 && rows.every((tr) => {
        const row = tr.getAttribute('data-row');
        const want = row in counts ? counts[row] : data.payouts[Number(row)];
        return text(tr, '.pt-count') === String(want);
      });
    },
    graph: (e) => e.hasAttribute('data-graph') && JSON.parse(e.getAttribute('data-graph')).drawn > 0,
    meter: (e) => e.hasAttribute('data-meter') && JSON.parse(e.getAttribute('data-meter')).cols.some((c) => c.kind === 'entry'),
    // Each setting's percentage as the core computed it, the most likely one marked.
    setting: (e) => {
      const est = data.settingEst;
      const rows = [...e.querySelectorAll('.st-row')];
      return !!est && rows.length === est.names.length && rows.every((r, i) =>
        text(r, '.st-pct') === (est.post[i] * 100).toFixed(1) + '%' && r.classList.contains('st-best') === (i === est.best));
    },
    // Nothing old is announced on opening: the alert has read the data and shows no toast.
    alert: (e) => e.hasAttribute('data-alert') && JSON.parse(e.getAttribute('data-alert')).shown === '',
  };
  const out = [];
  let unchecked = false;
  for (const w of list) {
    const e = document.querySelector(`${root} .widget[data-id="${w.id}"]`);
    const check = checks[w.type];
    if (!check) {
      unchecked = true;
      out.push(`${w.type} ${w.id}: no smoke check for this widget type`);
    } else if (!e) out.push(`${w.type} ${w.id}: not on the stage`);
    else if (!check(e, w.p || {})) out.push(`${w.type} ${w.id}: does not show the core's data`);
  }
  // Waiting ends at once on a type without a check: no wait would change that.
  return done ? out.length === 0 || unchecked : out;
}

/**
 * Waits until every widget of `list` under `root` shows what it should; fails naming the ones
 * that do not (on time-out, or at once for a type without a check).
 */
export async function waitShown(page, root, list, data, timeout = 20000) {
  const arg = [root, list.map((w) => ({ id: w.id, type: w.type, p: w.p })), data];
  let waited = null;
  await page.waitForFunction(notShown, [...arg, true], { timeout }).catch((e) => { waited = e; });
  const left = await page.evaluate(notShown, [...arg, false]);
  if (left.length) throw new Error(left.join('; '));
  if (waited) throw waited;
}
