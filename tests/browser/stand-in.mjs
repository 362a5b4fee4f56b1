// A scripted stand-in for the core, for what a real core cannot do on demand: change its
// version, lose every stream, refuse new ones, build a long history quickly, answer with a silent
// worker. It serves web/ from disk at the core's addresses, /api/info, an empty /api/layouts, and
// /api/events the way the core sends it: on connect the info and four full data messages, then
// per client only what changed (partial messages from the history length and point count that
// client was sent). For the clearing actions it answers the snapshot contract: `reset` of
// /api/cmd and /api/load keep the record as an automatic snapshot first, /api/undo brings the
// record before the last one back once, and /api/files lists the saves with their summaries.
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
 * `state(m)`, `setStats(m, stats)` (the machine's statistics, sent in full), `saves` (name →
 * {auto, record}, newest last), `close()`.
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

  const saves = new Map();
  const undoable = new Map(); // machine → snapshot name restorable once
  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify(body) + '\n');
  };
  const sendFull = (m) => {
    const r = machines.get(m);
    r.epoch++;
    for (const c of clients) full(c, m);
  };
  // Keeps machine m's record as an automatic snapshot (fixed time: names never depend on a clock).
  const snapshot = (m) => {
    const base = '自動_' + m + '台目_20250302_090500';
    let name = base;
    for (let n = 2; saves.has(name); n++) name = base + '-' + n;
    saves.set(name, { auto: true, record: structuredClone(machines.get(m)) });
    return name;
  };
  const restore = (m, rec) => {
    const r = machines.get(m);
    Object.assign(r, { settings: structuredClone(rec.settings), history: structuredClone(rec.history), points: structuredClone(rec.points) });
    r.stats = { ...structuredClone(rec.stats), running: r.stats.running };
    sendFull(m);
  };
  const clearing = {
    '/api/cmd': (m, body) => {
      if (body.cmd !== 'reset' && body.cmd !== 'resetKeepCycle') return [200, { ok: true }];
      const name = snapshot(m);
      undoable.set(m, name);
      restore(m, { ...machine(m), settings: machines.get(m).settings });
      return [200, { ok: true, snapshot: name }];
    },
    '/api/load': (m, body, q) => {
      const from = saves.get(q.get('name'));
      if (!from) return [400, { error: '元のデータが見つかりません' }];
      const name = snapshot(m);
      undoable.set(m, name);
      restore(m, from.record);
      return [200, { loaded: q.get('name'), snapshot: name }];
    },
    '/api/undo': (m) => {
      const back = undoable.get(m);
      if (!back) return [400, { error: '元に戻せる操作がありません' }];
      undoable.delete(m);
      const name = snapshot(m);
      restore(m, saves.get(back).record);
      return [200, { undone: back, snapshot: name }];
    },
  };
  const fileEntry = ([name, f]) => ({
    name, time: '2025-03-02 09:05', size: 1, auto: f.auto, games: f.record.stats.games, bigCount: f.record.stats.bigCount,
    regCount: f.record.stats.regCount, diff: f.record.stats.diff, machineName: f.record.settings.machineName || '',
  });

  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const path = url.pathname;
    s.requests.push(path);
    if (path === '/api/files') return json(res, 200, [...saves].reverse().map(fileEntry));
    if (clearing[path] && req.method === 'POST') {
      let text = '';
      req.on('data', (b) => { text += b; });
      req.on('end', () => {
        let body = {};
        try {
          body = JSON.parse(text || '{}');
        } catch { /* an empty body */ }
        const m = Number(url.searchParams.get('m') || body.m);
        if (!machines.has(m)) return json(res, 400, { error: 'bad request' });
        const [status, answer] = clearing[path](m, body, url.searchParams);
        json(res, status, answer);
      });
      return;
    }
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
    saves,
    setStats(m, stats) {
      const r = machines.get(m);
      r.stats = { ...r.stats, ...stats };
      sendFull(m);
    },
    close() {
      s.drop();
      const closed = new Promise((r) => server.close(r));
      server.closeAllConnections();
      return closed;
    },
  });
}
