// The editor's keyboard: which action a key press asks for. Ctrl and Cmd are the same modifier.
// Nothing acts while an input method is composing or a dialog is open; with a text field focused
// only saving does (the field is committed first by the page).

const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

// The letter of a key: from `key` when it is a Latin letter, else from `code` (KeyS), so the
// shortcuts work with keyboard layouts that type other letters.
function letter(e) {
  const k = typeof e.key === 'string' ? e.key : '';
  if (/^[a-z]$/i.test(k)) return k.toLowerCase();
  const c = typeof e.code === 'string' ? e.code : '';
  return /^Key[A-Z]$/.test(c) ? c.slice(3).toLowerCase() : '';
}

const CMD = { s: 'save', a: 'selectAll', c: 'copy', v: 'paste', d: 'duplicate', y: 'redo' };

/**
 * The action of a key event ({key, code, ctrlKey, metaKey, shiftKey, isComposing, keyCode}) in
 * a state ({dialog, textField}): { action, dx, dy } for arrows, { action } else, or null.
 * Actions: save, undo, redo, selectAll, copy, paste, duplicate, delete, deselect, move.
 */
export function keyAction(e, state) {
  const { dialog = false, textField = false } = state && typeof state === 'object' ? state : {};
  if (!e || typeof e !== 'object' || e.isComposing || e.keyCode === 229 || e.key === 'Process') return null;
  if (dialog) return null;
  const mod = e.ctrlKey === true || e.metaKey === true;
  const l = letter(e);
  if (mod && l === 's') return { action: 'save' };
  if (textField) return null;
  if (mod) {
    if (l === 'z') return { action: e.shiftKey ? 'redo' : 'undo' };
    if (e.altKey) return null;
    return CMD[l] ? { action: CMD[l] } : null;
  }
  if (e.altKey) return null;
  if (e.key === 'Delete' || e.key === 'Backspace') return { action: 'delete' };
  if (e.key === 'Escape') return { action: 'deselect' };
  const a = ARROWS[e.key];
  if (a) {
    const step = e.shiftKey ? 10 : 1;
    return { action: 'move', dx: a[0] * step, dy: a[1] * step };
  }
  return null;
}
