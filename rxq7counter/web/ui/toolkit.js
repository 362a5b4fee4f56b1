// The page toolkit `UI` shared by the console and the editor: one modal dialog, notices
// (toasts), confirm and prompt dialogs, the synthesized beeps and copying to the clipboard.
// Everything is built with DOM calls; texts are set with textContent, and `open` takes a node
// for its body, never markup. Its styles are ui/toolkit.css, which the pages link (else it is
// added at the first dialog or notice).
import { beepTones, TONE_FALL, TONE_RISE, TONE_STOP } from '../lib/beep.js';
import { el } from './dom.js';
import { ensureStyleSheet } from './style.js';

/** The most notices shown at once; older ones give way. */
const MAX_TOASTS = 5;

const state = {
  back: null,
  title: null,
  body: null,
  btns: null,
  toasts: null,
  onClose: null,
  sticky: false,
  open: false,
  audio: null,
};

function install() {
  if (state.back) return;
  ensureStyleSheet('/ui/toolkit.css', 'data-toolkit-css');

  state.back = el('div', 'ui-back');
  state.back.hidden = true;
  const dlg = el('div', 'ui-dlg');
  dlg.setAttribute('role', 'dialog');
  dlg.setAttribute('aria-modal', 'true');
  const head = el('div', 'ui-head');
  state.title = el('div', 'ui-title');
  const x = el('button', 'ui-x', '✕');
  x.type = 'button';
  x.addEventListener('click', () => close());
  head.append(state.title, x);
  state.body = el('div', 'ui-body');
  state.btns = el('div', 'ui-btns');
  dlg.append(head, state.body, state.btns);
  state.back.append(dlg);
  state.back.addEventListener('mousedown', (e) => {
    if (e.target === state.back && !state.sticky) close();
  });
  state.toasts = el('div', 'ui-toasts');
  document.body.append(state.back, state.toasts);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && state.open) {
      e.preventDefault();
      close();
    }
  });
}

/**
 * Shows the modal dialog: `title` (text), `body` (a node), `buttons` ([{label, style, fn}]; fn
 * gets the body; returning false, or a promise of false, keeps the dialog; an error is shown as
 * an error toast and keeps it), `options` ({sticky, onClose}). Returns the body element.
 */
function open(title, body, buttons = [], options = {}) {
  if (!(body instanceof Node)) throw new TypeError('UI.open takes a node as its body');
  install();
  if (state.open) close();
  state.title.textContent = title === undefined || title === null ? '' : String(title);
  state.body.replaceChildren(body);
  state.btns.replaceChildren();
  for (const b of buttons || []) {
    const btn = el('button', b.style === 'primary' || b.style === 'danger' ? b.style : '', b.label);
    btn.type = 'button';
    btn.addEventListener('click', async () => {
      let keep = false;
      try {
        keep = (b.fn ? await b.fn(body) : undefined) === false;
      } catch (err) {
        toast(err && err.message ? err.message : String(err), 'err');
        keep = true;
      }
      if (!keep && state.open && state.body.firstChild === body) close();
    });
    state.btns.append(btn);
  }
  state.sticky = options.sticky === true;
  state.onClose = typeof options.onClose === 'function' ? options.onClose : null;
  state.open = true;
  state.back.hidden = false;
  setTimeout(() => {
    if (!state.open || state.body.firstChild !== body) return;
    const f = body.querySelector ? body.querySelector('input, select') : null;
    if (f) f.focus();
  }, 30);
  return body;
}

/** Closes the dialog; its onClose runs once. */
function close() {
  if (!state.open) return;
  state.open = false;
  state.back.hidden = true;
  state.body.replaceChildren();
  state.btns.replaceChildren();
  const fn = state.onClose;
  state.onClose = null;
  if (fn) {
    try {
      fn();
    } catch (err) {
      console.error(err);
    }
  }
}

function isOpen() {
  return state.open;
}

/**
 * A notice that disappears after `duration` ms; styles "err", "big", "reg". With `action`
 * ({label, fn}) it carries one button: pressing it removes the notice and runs fn (an error is
 * shown as an error notice).
 */
function toast(message, style, duration = 3500, action = null) {
  install();
  const t = el('div', 'ui-toast', message);
  if (style === 'err' || style === 'big' || style === 'reg') t.classList.add(style);
  t.setAttribute('role', 'status');
  if (action && typeof action.fn === 'function') t.append(toastButton(t, action));
  state.toasts.append(t);
  // A burst of notices (alarms of four machines) keeps only the newest in view.
  while (state.toasts.children.length > MAX_TOASTS) state.toasts.firstChild.remove();
  setTimeout(() => t.remove(), Number.isFinite(duration) && duration > 0 ? duration : 3500);
  return t;
}

// The button of a notice with an action: once only, the notice goes at the press.
function toastButton(t, action) {
  t.classList.add('has-act');
  const b = el('button', 'ui-toast-act', action.label);
  b.type = 'button';
  b.addEventListener('click', async () => {
    if (!t.isConnected) return;
    t.remove();
    try {
      await action.fn();
    } catch (err) {
      toast(err && err.message ? err.message : String(err), 'err');
    }
  });
  return b;
}

/**
 * Asks a yes/no question; resolves true for the ok button, false otherwise (closing too). A
 * question whose yes destroys something gives `style` "danger", so the button says so.
 */
function confirm(title, message, okLabel = 'OK', style = 'primary') {
  return new Promise((resolve) => {
    let answer = false;
    const body = el('p', 'ui-msg', message);
    open(title, body, [
      { label: 'キャンセル' },
      { label: okLabel || 'OK', style: style === 'danger' ? 'danger' : 'primary', fn: () => { answer = true; } },
    ], { onClose: () => resolve(answer) });
  });
}

/** Asks for a text; resolves the text, or null when cancelled or closed. Enter submits. */
function prompt(title, label, value = '') {
  return new Promise((resolve) => {
    let answer = null;
    const body = el('label', 'ui-prompt', label);
    const input = el('input', 'ui-field');
    input.type = 'text';
    input.value = value === undefined || value === null ? '' : String(value);
    body.append(input);
    const submit = () => {
      answer = input.value;
      close();
    };
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        submit();
      }
    });
    open(title, body, [
      { label: 'キャンセル' },
      { label: 'OK', style: 'primary', fn: () => { answer = input.value; } },
    ], { onClose: () => resolve(answer) });
  });
}

/** Plays the synthesized tones of `kind` at an effective volume 0..1 (default 1). */
function beep(kind, volume = 1) {
  const tones = beepTones(kind, volume);
  if (tones.length === 0) return 0;
  try {
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return 0;
    if (!state.audio) state.audio = new AC();
    const ac = state.audio;
    if (ac.state === 'suspended') ac.resume().catch(() => {});
    const t0 = ac.currentTime + 0.02;
    for (const t of tones) {
      const osc = ac.createOscillator();
      const gain = ac.createGain();
      osc.type = 'square';
      osc.frequency.value = t.freq;
      const at = t0 + t.start;
      gain.gain.setValueAtTime(0.0001, at);
      gain.gain.exponentialRampToValueAtTime(t.peak, at + TONE_RISE);
      gain.gain.exponentialRampToValueAtTime(0.0001, at + TONE_FALL);
      osc.connect(gain);
      gain.connect(ac.destination);
      osc.start(at);
      osc.stop(at + TONE_STOP);
    }
    return tones.length;
  } catch {
    return 0; // no audio on this computer
  }
}

// The copy command on a temporary hidden text area: where the clipboard interface is missing
// (no secure context) or refuses.
function copyByCommand(text) {
  const area = el('textarea', 'ui-copy');
  area.value = text;
  area.setAttribute('readonly', '');
  document.body.append(area);
  const focused = document.activeElement;
  area.select();
  let ok = false;
  try {
    ok = document.execCommand('copy');
  } catch {
    ok = false;
  }
  area.remove();
  if (focused && typeof focused.focus === 'function') focused.focus();
  return ok;
}

/** Copies text to the clipboard; resolves true when it was copied. */
async function copyText(text) {
  const t = text === undefined || text === null ? '' : String(text);
  const cb = navigator.clipboard;
  if (cb && typeof cb.writeText === 'function' && window.isSecureContext) {
    try {
      await cb.writeText(t);
      return true;
    } catch { /* refused: fall back to the copy command */ }
  }
  return copyByCommand(t);
}

export const UI = { open, close, isOpen, toast, confirm, prompt, beep, copyText };
