// CPU time and memory of the processes a benchmark started, read from /proc: the core
// (kvr-core) and every Chromium process (browser, renderers, GPU, utility, the shared worker's
// renderer) below this node process.
import { readdirSync, readFileSync } from 'node:fs';

export const TICK = 100; // clock ticks per second of /proc times (Linux's USER_HZ)

// Every process below this one: pid → { comm, cmd, ticks }.
export function processes() {
  const parent = new Map();
  const info = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const f = stat.slice(close + 2).split(' ');
      parent.set(Number(d), Number(f[1]));
      const cmd = readFileSync(`/proc/${d}/cmdline`, 'utf8').split('\0').join(' ');
      const rss = Number((readFileSync(`/proc/${d}/status`, 'utf8').match(/VmRSS:\s+(\d+)/) || [0, 0])[1]);
      info.set(Number(d), { comm: stat.slice(stat.indexOf('(') + 1, close), cmd, ticks: Number(f[11]) + Number(f[12]), rssKb: rss });
    } catch { /* gone meanwhile */ }
  }
  const mine = new Map();
  for (const [pid, i] of info) {
    let p = pid;
    while (p > 1 && p !== process.pid) p = parent.get(p) || 0;
    if (p === process.pid) mine.set(pid, i);
  }
  return mine;
}

// CPU ticks of the core and of the browser's processes, now.
export function ticks() {
  let core = 0;
  let browser = 0;
  for (const i of processes().values()) {
    if (i.comm === 'kvr-core') core += i.ticks;
    else if (/chrom/i.test(i.comm) || /chrom/i.test(i.cmd)) browser += i.ticks;
  }
  return { core, browser };
}

// Percent of one core over a window between two tick readings.
export const pct = (a, b, seconds) => (100 * (b - a)) / TICK / seconds;

// The kind of a Chromium process from its command line: browser, renderer, gpu, utility, zygote.
export function kindOf(cmd) {
  const m = /--type=([a-z-]+)/.exec(cmd);
  if (!m) return 'browser';
  return m[1] === 'gpu-process' ? 'gpu' : m[1];
}

// CPU ticks of every Chromium process, now: pid → { kind, ticks }.
export function browserTicks() {
  const out = new Map();
  for (const [pid, i] of processes()) {
    if (i.comm === 'kvr-core' || !(/chrom/i.test(i.comm) || /chrom/i.test(i.cmd))) continue;
    out.set(pid, { kind: kindOf(i.cmd), ticks: i.ticks });
  }
  return out;
}

// Percent of one core per process kind between two browserTicks readings, and the busiest
// renderers (pid and percent), busiest first.
export function byKind(a, b, seconds) {
  const kinds = {};
  const renderers = [];
  for (const [pid, i] of b) {
    const d = i.ticks - (a.get(pid)?.ticks ?? 0);
    kinds[i.kind] = (kinds[i.kind] || 0) + pct(0, d, seconds);
    if (i.kind === 'renderer') renderers.push([pid, pct(0, d, seconds)]);
  }
  renderers.sort((x, y) => y[1] - x[1]);
  return { kinds, renderers };
}
