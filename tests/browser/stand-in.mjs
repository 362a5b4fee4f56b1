// A scripted stand-in for the core, for what a real core cannot do on demand: change its
// version, lose every stream, refuse new ones, build a long history quickly, answer with a silent
// worker. It serves web/ from disk at the core's addresses, /api/info, an empty /api/layouts, and
// /api/events the way the core sends it: on connect the info and four full data messages, then
// per client only what changed (partial messages from the history length and point count that
// client was sent).
import { createServer } from 'node:http';
import { readFileSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const WEB = fileURLToPath(new URL('../../rxq7counter/web/', import.meta.url));
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.txt': 'text/plain; charset=utf-8',
};
const PAGES = { '/': 'console.html', '/editor': 'editor.html', '/view': 'view.html', '/widget': 'view.html' };

function machine(m) {
  return {
    m, epoch: 1, settings: { machineName: '' }, stats: { games: 0, bigCount: 0, regCount: 0, diff: 0, running: false },
    history: [], points: [], conn: { status: '' },
  };
}

/**
 * Starts the stand-in: `url(path)`, `info` (the info object; change it with setInfo), `step(m,
 * n)` (n games on machine m, a BIG every 50th), `alarm(m, text)`, `drop()` (ends every open
 * stream), `refuse` (true: new streams get 503), `silentWorker` (true: /live-worker.js is a
 * worker that never answers), `workerScript` (text served as /live-worker.js instead), `opened` (streams accepted so far), `refused` (streams turned
 * down), `open()` (streams open now),
 * `state(m)`, `close()`.
 */
export async function startStandIn() {
  const machines = new Map([1, 2, 3, 4].map((m) => [m, machine(m)]));
  let info = { version: '2.0.51', appName: 'KORVAN LIVE COUNTER', machineCount: 1, layoutVer: {}, conns: [] };
  const clients = new Set();
  let seq = 0;
  const s = {
    refuse: false,
    silentWorker: false,
    workerScript: '',
    opened: 0,
    refused: 0,
    requests: [],
  };

  const send = (c, event, obj) => c.res.write(`event: ${event}\ndata: ${JSON.stringify(obj)}\n\n`);
  const full = (c, m) => {
    const r = machines.get(m);
    c.sent.set(m, { hist: r.history.length, pts: r.points.length });
    send(c, 'data', { ...r, full: true, carry: [], carryCycle: true, carryTenjo: false, histFrom: 0, ptFrom: 0 });
  };
  const partial = (c, m) => {
    const r = machines.get(m);
    const sent = c.sent.get(m);
    const ptFrom = Math.max(0, sent.pts - 1);
    send(c, 'data', {
      m, epoch: r.epoch, settings: r.settings, stats: r.stats, conn: r.conn, full: false, carryCycle: false, carryTenjo: false,
      histFrom: sent.hist, history: r.history.slice(sent.hist), ptFrom, points: r.points.slice(ptFrom),
    });
    c.sent.set(m, { hist: r.history.length, pts: r.points.length });
  };

  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    s.requests.push(path);
    if (path === '/api/info') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      res.end(JSON.stringify(info) + '\n');
      return;
    }
    if (path === '/api/layouts') {
      // No layout the console shows, so it says so in its display area; the console's extra
      // layout is listed as made, so the console's start asks nothing more for it.
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      res.end('["全画面_OBSなし"]\n');
      return;
    }
    if (path === '/api/events') {
      if (s.refuse) {
        s.refused++;
        res.writeHead(503, { 'Content-Type': 'text/plain' });
        res.end('too many event streams');
        return;
      }
      s.opened++;
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store', Connection: 'keep-alive' });
      const c = { res, sent: new Map() };
      clients.add(c);
      res.write('retry: 100\n\n'); // the browser reconnects a dropped stream after 100 ms
      req.on('close', () => clients.delete(c));
      send(c, 'info', info);
      for (const m of machines.keys()) full(c, m);
      return;
    }
    if (path === '/live-worker.js' && (s.silentWorker || s.workerScript)) {
      res.writeHead(200, { 'Content-Type': TYPES['.js'] });
      res.end(s.workerScript || '// answers nobody\n');
      return;
    }
    const file = PAGES[path] || normalize(path).replace(/^\/+/, '');
    const full_ = join(WEB, file);
    if (!full_.startsWith(WEB) || file.includes('..')) {
      res.writeHead(404);
      res.end();
      return;
    }
    try {
      if (!statSync(full_).isFile()) throw new Error('not a file');
      res.writeHead(200, { 'Content-Type': TYPES[extname(full_)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(readFileSync(full_));
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;

  return Object.assign(s, {
    url: (p) => base + p,
    get info() {
      return info;
    },
    setInfo(change) {
      info = { ...info, ...change };
      for (const c of clients) send(c, 'info', info);
    },
    step(m, n = 1) {
      const r = machines.get(m);
      for (let i = 0; i < n; i++) {
        const g = r.stats.games + 1;
        const big = g % 50 === 0;
        const d = r.stats.diff + (big ? 300 : -3);
        r.stats = { ...r.stats, games: g, diff: d, bigCount: r.stats.bigCount + (big ? 1 : 0) };
        r.points.push({ g, d, k: big ? 1 : 0, p: 0 });
        if (big) r.history.push({ type: 'BIG', typeNo: r.stats.bigCount, g: 50, gain: 303, start: 0, end: 0 });
      }
      for (const c of clients) partial(c, m);
    },
    alarm(m, text) {
      seq++;
      for (const c of clients) send(c, 'alarm', { m, ev: { kind: 'big', text }, seq });
    },
    drop() {
      for (const c of clients) c.res.destroy();
      clients.clear();
    },
    open: () => clients.size,
    state: (m) => machines.get(m),
    close() {
      s.drop();
      const closed = new Promise((r) => server.close(r));
      server.closeAllConnections();
      return closed;
    },
  });
}
