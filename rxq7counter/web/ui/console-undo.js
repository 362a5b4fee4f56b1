// The notice after a clearing action (新規集計, 読込): its text with a "元に戻す" button for a
// while; pressing it asks the core to bring machine m back to the tally before that action.
import { UNDO_LABEL, UNDO_MS, undoneText } from '../lib/console-tally-summary.js';
import { api } from './api.js';
import { UI } from './toolkit.js';

/** Shows `text` with the undo button for machine `m`; the result (or the refusal) is a notice. */
export function offerUndo(m, text) {
  return UI.toast(text, '', UNDO_MS, {
    label: UNDO_LABEL,
    fn: async () => {
      const r = await api('/api/undo?m=' + m, '');
      UI.toast(undoneText(r));
    },
  });
}
