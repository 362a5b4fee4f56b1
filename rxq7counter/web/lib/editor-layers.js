// The layer list of the editor: every widget, topmost first.

import { layerLabel } from './widget-labels.js';
import { widgetType } from './widget-types.js';

import { arr } from './values.js';

const widgetsOf = (list) => arr(list).filter((w) => w && typeof w === 'object');
const zOf = (w) => (Number.isFinite(Number(w.z)) ? Number(w.z) : 0);

/** The widgets in layer order: by `z` descending, then later in the document first. */
export function layerOrder(widgets) {
  return widgetsOf(widgets).map((w, i) => [w, i]).sort((a, b) => zOf(b[0]) - zOf(a[0]) || b[1] - a[1]).map((e) => e[0]);
}

/** The rows of the layer list: { id, icon, label, hidden, selected }. */
export function layerRows(widgets, selection, ctName = 'CT') {
  const sel = new Set(arr(selection));
  return layerOrder(widgets).map((w) => {
    const def = widgetType(w.type);
    return {
      id: w.id,
      icon: def ? def.icon : '',
      label: layerLabel(w, ctName),
      hidden: w.hidden === true,
      selected: sel.has(w.id),
    };
  });
}
