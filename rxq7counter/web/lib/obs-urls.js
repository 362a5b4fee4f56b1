// The addresses streaming software loads: a whole layout at /view, one widget at /widget. Every
// query value is URL-encoded; the console and the editor list them the same way.

import { widgetHint } from './widget-labels.js';
import { widgetType } from './widget-types.js';

const enc = (v) => encodeURIComponent(String(v));

const machineParam = (m) => (Number.isInteger(m) && m >= 1 && m <= 4 ? '&m=' + enc(m) : '');

const base = (origin) => String(origin ?? '').replace(/\/+$/, '');

/** The address of a whole layout, with "&m=" when a machine 1–4 is chosen. */
export function viewUrl(origin, layoutName, m = 0) {
  return base(origin) + '/view?layout=' + enc(layoutName) + machineParam(m);
}

/** The address of one widget of a layout, with "&m=" when a machine 1–4 is chosen. */
export function widgetUrl(origin, layoutName, id, m = 0) {
  return base(origin) + '/widget?layout=' + enc(layoutName) + '&id=' + enc(id) + machineParam(m);
}

/**
 * Everything the address lists show for a (normalised) layout: the whole layout's address and
 * size, then one entry per widget with its type name, icon, hint, size and address.
 */
export function obsUrls(origin, layout, m = 0, ctName = 'CT') {
  const name = layout && typeof layout.name === 'string' ? layout.name : '';
  const widgets = (layout && Array.isArray(layout.widgets) ? layout.widgets : []).filter((w) => w && typeof w === 'object');
  return {
    view: { url: viewUrl(origin, name, m), width: layout ? layout.width : undefined, height: layout ? layout.height : undefined },
    widgets: widgets.map((w) => {
      const def = widgetType(w.type);
      return {
        id: w.id, type: w.type, name: def ? def.name : '', icon: def ? def.icon : '',
        hint: widgetHint(w, ctName), w: w.w, h: w.h, url: widgetUrl(origin, name, w.id, m),
      };
    }),
  };
}
