// Label templates: text with placeholders {key} or {key:options}, options being a ";"-separated
// list of name=value pairs or bare names (true); numeric values are read as numbers. Example:
// "BIG {bigCount}回  1/{bbProb:probStyle=x}".

import { fmtField, isField } from './fields.js';
import { hasStats } from './machine-record.js';

const PLACEHOLDER = /\{([A-Za-z0-9_]+)(?::([^{}]*))?\}/g;

/** The options of a placeholder as an object. */
export function parseOptions(text) {
  const o = {};
  if (typeof text !== 'string') return o;
  for (const part of text.split(';')) {
    const item = part.trim();
    if (item === '') continue;
    const eq = item.indexOf('=');
    if (eq < 0) {
      o[item] = true;
      continue;
    }
    const name = item.slice(0, eq).trim();
    const raw = item.slice(eq + 1).trim();
    if (name === '') continue;
    const n = Number(raw);
    o[name] = raw !== '' && Number.isFinite(n) ? n : raw;
  }
  return o;
}

/**
 * The template filled for a machine record: each placeholder formatted by `fmtField` with its
 * options; a key outside the catalogue stays as {key}. Before the machine has statistics every
 * placeholder shows "0". `extra` options (for example `now`) apply to every placeholder.
 */
export function fillTemplate(text, rec, extra = {}) {
  if (typeof text !== 'string') return '';
  const ready = hasStats(rec);
  return text.replace(PLACEHOLDER, (_, key, options) => {
    if (!ready) return '0';
    if (!isField(key)) return '{' + key + '}';
    return fmtField(key, rec, { ...extra, ...parseOptions(options) });
  });
}

/** True when the template has a placeholder of one of `keys` (with or without options). */
export function templateUses(text, keys) {
  if (typeof text !== 'string') return false;
  for (const m of text.matchAll(PLACEHOLDER)) if (keys.includes(m[1])) return true;
  return false;
}

/** The placeholders the editor offers to insert into a label's text, then its format examples. */
export const TEMPLATE_KEYS = ['bigCount', 'regCount', 'bbProb', 'rbProb', 'combProb', 'gamesSince', 'games', 'diff', 'rate', 'money', 'name', 'clock'];
export const TEMPLATE_EXAMPLES = ['{bbProb:probStyle=x}', '{in:digits=6}'];

/**
 * The template filled as fillTemplate does, except that the keys of `own` (an event's fields,
 * already text) take their value from there; what is filled in is never read as a placeholder.
 */
export function fillTemplateWith(text, rec, own, extra = {}) {
  if (typeof text !== 'string') return '';
  const fields = own && typeof own === 'object' ? own : {};
  return text.replace(PLACEHOLDER, (whole, key) => {
    if (Object.prototype.hasOwnProperty.call(fields, key)) return String(fields[key]);
    return fillTemplate(whole, rec, extra);
  });
}
