// The sound store's rows of the settings dialog (effect folder, test and stop, volume, the
// opening, ending, BIG, REG and countdown sounds, BGM). A placeholder until the console's sounds
// arrive: it only names what will be here. `ctx` carries { m, settings, dialog } (dialog: the dialog's body); the returned object's
// `commit` and `cancel` are called when the dialog saves or is cancelled. The payout dialog also
// takes an optional `buildPayoutSoundCell(td, n, ctx)` (a payout class's sound cell, returning
// { commit }) from this module when it exports one; the placeholder does not.
import { el } from './dom.js';

export function buildSoundRows(container, ctx) {
  void ctx;
  container.append(el('div', 'cs-note', '効果音・BGMの設定'));
  return { commit() {}, cancel() {} };
}
