// The real core for overlay tests, with the demo simulator counting on machine 1: a temporary
// data folder holding a configuration whose first connection is the demo at 20× speed and a
// machine file that says counting runs. Layouts are saved through the core's layout endpoint.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { CORE } from '../pages/core.mjs';

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A started core with the demo counting: `url(path)`, `saveLayout(name, doc)`, `stop()`. */
export async function startDemoCore() {
  const dir = mkdtempSync(join(tmpdir(), 'kvr-overlay-'));
  writeFileSync(join(dir, 'config.json'), JSON.stringify({ conns: [{ demo: true, demoSpeed: 20, auto: true }] }));
  mkdirSync(join(dir, 'autosave'));
  writeFileSync(join(dir, 'autosave', 'machine1.json'), JSON.stringify({ state: { running: true } }));
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const proc = spawn(CORE, ['-dir', dir, '-port', String(port), '-nobrowser'], {
      stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, TZ: 'Asia/Tokyo' },
    });
    let log = '';
    proc.stdout.on('data', (b) => { log += b; });
    proc.stderr.on('data', (b) => { log += b; });
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 15000;
    let up = false;
    while (Date.now() < deadline && proc.exitCode === null) {
      try {
        if ((await fetch(base + '/api/info')).ok) {
          up = true;
          break;
        }
      } catch { /* not listening yet */ }
      await sleep(50);
    }
    if (!up) {
      proc.kill('SIGKILL');
      if (attempt < 3) continue;
      rmSync(dir, { recursive: true, force: true });
      throw new Error('kvr-core did not start:\n' + log);
    }
    const url = (path) => base + path;
    return {
      dir,
      url,
      log: () => log,
      async saveLayout(name, doc) {
        const res = await fetch(url('/api/layout?name=' + encodeURIComponent(name)), {
          method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(doc),
        });
        if (!res.ok) throw new Error(`saving layout ${name}: ${res.status} ${await res.text()}`);
      },
      async stop() {
        if (proc.exitCode === null) {
          const done = new Promise((r) => proc.once('exit', r));
          proc.kill('SIGTERM');
          const t = setTimeout(() => proc.kill('SIGKILL'), 10000);
          await done;
          clearTimeout(t);
        }
        rmSync(dir, { recursive: true, force: true });
      },
    };
  }
}
