// Small DOM helpers for the pages. Text from layouts, settings, files or servers is always set as
// text (textContent), never as markup.

/** A new element with an optional class name and text. */
export function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

/** Replaces an element's content by the text. */
export function setText(e, text) {
  const t = text === undefined || text === null ? '' : String(text);
  if (e.textContent !== t) e.textContent = t;
}
