// The console's keyboard: which key press toggles counting ("s"), which goes full screen (F11).
// A key press is described by a plain object (the KeyboardEvent's fields and what has focus), so
// the rule is tested without a browser.

// Input types that take no typing: a letter pressed on them is no text.
const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);

/**
 * True when the focused element takes typed text: a text-like input, a text area, a select (its
 * letters choose options) or anything content-editable. `focus` is { tag, type, editable }.
 */
export function typingTarget(focus) {
  if (!focus || typeof focus !== 'object') return false;
  if (focus.editable === true) return true;
  const tag = String(focus.tag || '').toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has(String(focus.type || 'text').toLowerCase());
  return false;
}

/**
 * The console action of a key press, or "": "toggle" for "s"/"S" with no dialog open, no typing
 * target focused, no Ctrl, Alt or Meta, not repeated and not while an input method composes;
 * "fullscreen" for F11 without modifiers. `e` holds key, ctrlKey, altKey, metaKey, repeat,
 * isComposing and keyCode; `ctx` holds dialogOpen and focus (see typingTarget).
 */
export function consoleKey(e, ctx = {}) {
  if (!e || typeof e !== 'object') return '';
  // 229 is what a key press reports while an input method owns it.
  if (e.isComposing === true || e.keyCode === 229) return '';
  if (e.ctrlKey || e.altKey || e.metaKey) return '';
  if (e.key === 'F11') return 'fullscreen';
  if (e.key !== 's' && e.key !== 'S') return '';
  if (e.repeat === true || ctx.dialogOpen === true || typingTarget(ctx.focus)) return '';
  return 'toggle';
}

/**
 * The access letter of a menu for Alt + letter (A–Z, from the key's code so that the letter is
 * the same on every keyboard layout), or "" for any other key press.
 */
export function menuLetter(e) {
  if (!e || typeof e !== 'object' || e.altKey !== true || e.ctrlKey || e.metaKey || e.isComposing === true) return '';
  const m = /^Key([A-Z])$/.exec(String(e.code || ''));
  return m ? m[1] : '';
}
