// A question whose body is more than one line of text (the toolkit's confirm takes a text): the
// body node, cancel and an ok button; resolves true for ok, false otherwise (closing too).
import { UI } from './toolkit.js';

export function ask(title, body, okLabel, okStyle = 'primary') {
  return new Promise((resolve) => {
    let answer = false;
    UI.open(title, body, [
      { label: 'キャンセル' },
      { label: okLabel, style: okStyle, fn: () => { answer = true; } },
    ], { onClose: () => resolve(answer) });
  });
}
