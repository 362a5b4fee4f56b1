// The CSV downloads and printing of the console. A CSV is named after the data name and the page's
// clock; printing uses the browser's print function (the page's print styles show the display
// area only).
import { CSV_KINDS, csvName } from '../lib/console-save-name.js';
import { settingsOf, statsOf } from '../lib/machine-record.js';
import { now } from '../lib/page-clock.js';
import { str } from '../lib/values.js';
import { download } from './console-download.js';

/** Downloads the CSV of `kind` (csvHistory, csvGames, csvPayout) of machine `m`. */
export function downloadCsv(kind, m, rec) {
  const name = str(statsOf(rec).name) || str(settingsOf(rec).name);
  const url = '/api/export?type=' + encodeURIComponent(CSV_KINDS[kind].type) + '&m=' + m;
  return download(url, csvName(kind, name, m, now()));
}

/** Opens the browser's print dialog for the console. */
export function printConsole() {
  window.print();
}
