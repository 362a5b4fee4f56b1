// Page-logic figures on the known days: each day is counted by kvr-replay, loaded into a running
// core with /api/load and received through the event stream as a page receives it; then the
// derived values and formats are timed on that record.
//   node bench/page_logic_bench.mjs        (needs build/bin/kvr-core and kvr-replay)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { DAYS, dayMachineFile } from '../tests/fixtures/days/days.mjs';
import { FIELDS, fmtField } from '../rxq7counter/web/lib/fields.js';
import { graphWalk } from '../rxq7counter/web/lib/graph-walk.js';
import { bestChain, renDiff } from '../rxq7counter/web/lib/chain.js';
import { normalizeLayout } from '../rxq7counter/web/lib/layout.js';
import { LiveStore, applyData } from '../rxq7counter/web/lib/live.js';
import { fillTemplate } from '../rxq7counter/web/lib/template.js';
import { WIDGET_TYPES } from '../rxq7counter/web/lib/widget-types.js';
import { REPLAY, notBuilt, startCore } from '../tests/pages/core.mjs';

if (notBuilt) {
  console.error(notBuilt);
  process.exit(2);
}

// Median time of fn in microseconds over `reps` runs (after one warm-up).
function median(fn, reps = 21) {
  fn();
  const t = [];
  for (let i = 0; i < reps; i++) {
    const a = performance.now();
    fn();
    t.push((performance.now() - a) * 1000);
  }
  t.sort((x, y) => x - y);
  return t[t.length >> 1];
}

const fmt = (us) => (us >= 1000 ? (us / 1000).toFixed(2) + ' ms' : us.toFixed(1) + ' µs');

const core = await startCore();
try {
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  const rows = [];
  for (const games of DAYS) {
    writeFileSync(join(core.dir, 'saves', `day-${games}.json`), JSON.stringify(dayMachineFile(games, { replay: REPLAY }).file));
    const res = await core.post(`/api/load?m=1&name=day-${games}`);
    if (!res.ok) throw new Error(await res.text());
    const store = new LiveStore({ schedule: (fn) => fn() });
    for (const msg of await core.firstBurst()) if (msg.event === 'data') store.handleData(msg.data);
    const rec = store.M(1);
    const n = rec.points.length;

    const fresh = median(() => graphWalk({ ...rec, points: rec.points.slice() }), 11);
    graphWalk(rec);
    let g = rec.points[n - 1].g;
    const append = median(() => {
      const last = rec.points[rec.points.length - 1];
      applyData(rec, { m: 1, epoch: rec.epoch, stats: rec.stats, settings: rec.settings, conn: rec.conn,
        ptFrom: rec.points.length - 1, points: [last, { g: ++g, d: last.d - 3, k: 0, p: 0 }] });
      graphWalk(rec);
    }, 201);
    const keys = Object.keys(FIELDS);
    const allFields = median(() => { for (const k of keys) fmtField(k, rec, { tenjo: 999 }); });
    const chains = median(() => { renDiff(rec); bestChain(rec); });
    const label = median(() => fillTemplate('BIG {bigCount}回  1/{bbProb:probStyle=x} 差枚 {diff} 天井 {tenjoLeft:tenjo=999}', rec));
    rows.push([games, n, rec.history.length, fresh, append, allFields, keys.length, chains, label]);
  }
  const layout = { widgets: Array.from({ length: 50 }, (_, i) => ({ id: 'w' + (i % 40), type: WIDGET_TYPES[i % 15], x: i, y: i, w: 100, h: 40, p: { color: '#fff' } })) };
  const norm = median(() => normalizeLayout(layout, 'bench'));

  console.log('| Day (games) | points | history | first graph walk | one appended point | all ' + rows[0][6] + ' fields formatted | chain difference + best chain | one label |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const [games, n, h, fresh, append, all, , chains, label] of rows) {
    console.log(`| ${games.toLocaleString('en-US')} | ${n} | ${h} | ${fmt(fresh)} | ${fmt(append)} | ${fmt(all)} | ${fmt(chains)} | ${fmt(label)} |`);
  }
  console.log(`\nnormalising a 50-widget layout with 10 duplicate ids: ${fmt(norm)}`);
} finally {
  await core.stop();
}
