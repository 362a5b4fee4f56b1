// Short texts that tell widgets apart in lists: the hint of the OBS address list and the label of
// the editor's layer list.

import { FIELDS, isField } from './fields.js';
import { graphModeName } from './graph-modes.js';
import { widgetProps } from './layout.js';
import { num } from './values.js';
import { widgetType } from './widget-types.js';

const chars = (s, n) => Array.from(s).slice(0, n).join('');

/**
 * The hint of the OBS address list: a value's field label, a label's first 20 characters, a
 * graph's mode name; "" for other types.
 */
export function widgetHint(w, ctName = 'CT') {
  const p = widgetProps(w);
  switch (w && w.type) {
    case 'value': return isField(p.field) ? FIELDS[p.field].label : '';
    case 'label': return typeof p.text === 'string' ? chars(p.text, 20) : '';
    case 'graph': return graphModeName(p.mode, ctName);
    default: return '';
  }
}

/**
 * The label of the editor's layer list: a value's field label; a label's text on one line, at
 * most 24 characters, or "(空)"; a graph's mode name; "状態表示"; "天井 " + ceiling + "G"; an
 * image's file name; otherwise the type name. A widget with its own machine gets " [n台目]".
 */
export function layerLabel(w, ctName = 'CT') {
  const p = widgetProps(w);
  const def = widgetType(w && w.type);
  let text;
  switch (w && w.type) {
    case 'value':
      text = isField(p.field) ? FIELDS[p.field].label : def.name;
      break;
    case 'label': {
      const one = typeof p.text === 'string' ? p.text.replace(/\r\n|\r|\n/g, ' ') : '';
      text = one.trim() === '' ? '(空)' : chars(one, 24);
      break;
    }
    case 'graph': text = graphModeName(p.mode, ctName) || def.name; break;
    case 'status': text = '状態表示'; break;
    case 'tenjo': text = '天井 ' + num(p.tenjo, 0) + 'G'; break;
    case 'image': {
      const src = typeof p.src === 'string' ? p.src : '';
      text = src.slice(src.lastIndexOf('/') + 1) || def.name;
      break;
    }
    default: text = def ? def.name : '';
  }
  const m = w && w.m;
  return Number.isInteger(m) && m >= 1 && m <= 4 ? text + ' [' + m + '台目]' : text;
}
