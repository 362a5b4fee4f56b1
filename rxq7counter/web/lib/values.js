// Reading property and record values that may come from hostile or damaged documents: numbers
// may be stored as numbers or numeric strings, anything else falls back to a default.

/** A finite number from a number or a numeric string; `def` otherwise. */
export function num(v, def = 0) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : def;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : def;
  }
  return def;
}

/** A switch that counts as on unless it is false, 0 or "0" (a missing switch is on). */
export function switchOn(v) {
  return !(v === false || v === 0 || v === '0');
}

/** A plain object, or an empty one for anything else (arrays, null, numbers, strings). */
export function obj(v) {
  return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
}

/** An array, or an empty one. */
export function arr(v) {
  return Array.isArray(v) ? v : [];
}

/** Text for display: strings as they are, finite numbers as digits, anything else empty. */
export function str(v) {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return '';
}
