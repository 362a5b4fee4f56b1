// The console's data actions: saved tallies, CSV downloads, printing, machine presets and the
// ranking dialog, each for the machine selected when the action runs.
import { downloadCsv, printConsole } from './console-csv.js';
import { openPresets } from './console-presets.js';
import { openRanking } from './console-rank.js';
import { openTallies, saveTally } from './console-tallies.js';

/** The actions by name; `machine()` is the selected machine, `rec()` its record, `count()` the machines. */
export function dataActions({ machine, rec, count }) {
  return {
    save: () => saveTally(machine(), rec()),
    load: () => openTallies(machine(), rec),
    csvHistory: () => downloadCsv('csvHistory', machine(), rec()),
    csvGames: () => downloadCsv('csvGames', machine(), rec()),
    csvPayout: () => downloadCsv('csvPayout', machine(), rec()),
    print: () => printConsole(),
    machines: () => openPresets(machine()),
    ranking: () => openRanking(machine(), count()),
  };
}
