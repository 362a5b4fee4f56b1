// The editor's key map: Ctrl and Cmd alike, saving even from text fields, nothing while a dialog
// is open or an input method composes, arrows by 1 and 10.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { keyAction } from '../../rxq7counter/web/lib/editor-keys.js';

test('each shortcut with Ctrl and with Cmd', () => {
  const cases = [
    [{ key: 's' }, 'save'], [{ key: 'z' }, 'undo'], [{ key: 'Z', shiftKey: true }, 'redo'],
    [{ key: 'y' }, 'redo'], [{ key: 'a' }, 'selectAll'], [{ key: 'c' }, 'copy'], [{ key: 'v' }, 'paste'],
    [{ key: 'd' }, 'duplicate'], [{ key: 'ы', code: 'KeyS' }, 'save'], [{ key: '1', code: 'Digit1' }, null], [{ key: 'Unidentified', code: 'KeyD' }, 'duplicate'],
    [{ key: 'q' }, null],
  ];
  for (const mod of ['ctrlKey', 'metaKey']) {
    for (const [e, want] of cases) assert.equal(keyAction({ ...e, [mod]: true })?.action ?? null, want, JSON.stringify([mod, e]));
  }
  assert.equal(keyAction({ key: 's' }), null, 'a letter alone does nothing');
  assert.equal(keyAction({ key: 'd', ctrlKey: true, altKey: true }), null);
});

test('plain keys: delete, escape and the arrows by 1 or 10 px', () => {
  const cases = [
    [{ key: 'Delete' }, { action: 'delete' }], [{ key: 'Backspace' }, { action: 'delete' }],
    [{ key: 'Escape' }, { action: 'deselect' }],
    [{ key: 'ArrowLeft' }, { action: 'move', dx: -1, dy: 0 }],
    [{ key: 'ArrowDown', shiftKey: true }, { action: 'move', dx: 0, dy: 10 }],
    [{ key: 'ArrowUp', shiftKey: true }, { action: 'move', dx: 0, dy: -10 }],
    [{ key: 'ArrowRight' }, { action: 'move', dx: 1, dy: 0 }],
    [{ key: 'ArrowRight', altKey: true }, null],
  ];
  for (const [e, want] of cases) assert.deepEqual(keyAction(e), want, JSON.stringify(e));
});

test('a text field keeps its keys except saving; a dialog or an input method keeps all', () => {
  assert.deepEqual(keyAction({ key: 's', ctrlKey: true }, { textField: true }), { action: 'save' });
  for (const e of [{ key: 'z', ctrlKey: true }, { key: 'Backspace' }, { key: 'ArrowLeft' }, { key: 'a', metaKey: true }]) {
    assert.equal(keyAction(e, { textField: true }), null, JSON.stringify(e));
  }
  for (const e of [{ key: 's', ctrlKey: true }, { key: 'Delete' }, { key: 'Escape' }]) {
    assert.equal(keyAction(e, { dialog: true }), null, JSON.stringify(e));
  }
  for (const e of [{ key: 's', ctrlKey: true, isComposing: true }, { key: 'Process', code: 'KeyS', ctrlKey: true }, { key: 'Enter', keyCode: 229 }, { key: 'ArrowLeft', isComposing: true }]) {
    assert.equal(keyAction(e), null, JSON.stringify(e));
  }
});
