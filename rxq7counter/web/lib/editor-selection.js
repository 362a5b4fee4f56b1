// The editor's selection: widget ids in the order they were chosen (the first is the reference
// for equal sizes). Every function gives a new array.

import { arr } from './values.js';

const widgetsOf = (list) => arr(list).filter((w) => w && typeof w === 'object');

/**
 * The selection after a press on a widget: with Shift or Ctrl it is toggled; otherwise it is
 * selected alone unless it is already selected (so a press on one of several starts moving all).
 */
export function pressSelect(selection, id, toggle) {
  const sel = arr(selection);
  if (toggle) return sel.includes(id) ? sel.filter((s) => s !== id) : [...sel, id];
  return sel.includes(id) ? sel.slice() : [id];
}

/** The selection of a rubber band: the one held at its start plus the ids it touches. */
export function bandSelect(start, hits) {
  const out = arr(start).slice();
  for (const id of arr(hits)) if (!out.includes(id)) out.push(id);
  return out;
}

/** The ids that still name a widget of the layout, in their order. */
export function keepExisting(sel, widgets) {
  const ids = new Set(widgetsOf(widgets).map((w) => w.id));
  return arr(sel).filter((id) => ids.has(id));
}

/** Every widget, the hidden ones included, in document order. */
export function selectAll(widgets) {
  return widgetsOf(widgets).map((w) => w.id);
}

/** The selected widgets in selection order. */
export function selectedWidgets(sel, widgets) {
  const byId = new Map(widgetsOf(widgets).map((w) => [w.id, w]));
  return arr(sel).map((id) => byId.get(id)).filter(Boolean);
}
