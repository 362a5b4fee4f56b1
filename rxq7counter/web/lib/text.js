// Text helpers shared by the pages. Text from layouts, settings, files or servers reaches the DOM
// through textContent; `esc` is for the few places that build attribute or markup text from
// known parts, and `cssv` for values placed into a style declaration.

const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** HTML escaping of & < > " and '. Anything that is not a string is turned into text first. */
export function esc(v) {
  return String(v ?? '').replace(/[&<>"']/g, (c) => ESC[c]);
}

/**
 * A value made safe for a style declaration: removes ; " ' < > { } and backslash, so a colour or
 * font list from a layout cannot close the declaration or open another rule.
 */
export function cssv(v) {
  return String(v ?? '').replace(/[;"'<>{}\\]/g, '');
}
