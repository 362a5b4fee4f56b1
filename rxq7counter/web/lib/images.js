// Picture addresses. Widgets choose pictures served by the core itself: the medal picture, the
// built-in symbol icons and uploaded pictures below /img/. Addresses that come from machine
// settings (payout-class pictures) pass `safePicture` before they are shown.

/** The medal-stack picture, the image widget's default. */
export const MEDALS = '/medals.svg';

/** The built-in symbol icons with their names. */
export const ICONS = [
  { src: '/icons/cherry.svg', label: 'チェリー' },
  { src: '/icons/suika.svg', label: 'スイカ' },
  { src: '/icons/bell.svg', label: 'ベル' },
  { src: '/icons/plum.svg', label: 'プラム' },
  { src: '/icons/replay.svg', label: 'リプレイ' },
  { src: '/icons/seven.svg', label: '7' },
  { src: '/icons/bar.svg', label: 'BAR' },
];

// White space, quotes, markup and URL syntax characters that never belong in a picture address.
const BAD = /[\s"'<>`\\;(){}?#%&]/;

/**
 * The address when it is a usable picture from settings, else "" (no picture): "/medals.svg",
 * "/icons/" + one name, or "/img/" + at most five segments none of which begins with a dot; never
 * "..", white space or a character of BAD.
 */
export function safePicture(path) {
  if (typeof path !== 'string' || path === '' || path.length > 1024) return '';
  if (path.includes('..') || BAD.test(path)) return '';
  if (path === MEDALS) return path;
  let rest;
  let max;
  if (path.startsWith('/icons/')) {
    rest = path.slice(7);
    max = 1;
  } else if (path.startsWith('/img/')) {
    rest = path.slice(5);
    max = 5;
  } else {
    return '';
  }
  const segs = rest.split('/');
  if (segs.length > max) return '';
  for (const s of segs) if (s === '' || s.startsWith('.')) return '';
  return path;
}

/**
 * The address of a picture a layout names (the image widget's `src`), or "" for none: a path on
 * the core's own server ("/" but not "//"), without white space, control characters, backslashes
 * or markup, at most 1024 characters. Addresses of other servers are never fetched.
 */
export function layoutPicture(path) {
  if (typeof path !== 'string' || path.length > 1024) return '';
  if (!path.startsWith('/') || path.startsWith('//')) return '';
  if (/[\s\u0000-\u001f\u007f\\<>"'`]/.test(path)) return '';
  return path;
}
