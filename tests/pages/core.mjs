// Starts the real core for page tests: build/bin/kvr-core (or $KVR_CORE) on a free port with a
// temporary data folder, without opening a browser, in the time zone Asia/Tokyo, with a stub
// desktop opener first on PATH (it records its arguments in opener.log, so nothing is ever
// opened for real). Tests that need it skip when it is not built.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { parseSSE } from './sse.mjs';

export const CORE = process.env.KVR_CORE || fileURLToPath(new URL('../../build/bin/kvr-core', import.meta.url));
export const REPLAY = process.env.KVR_REPLAY || fileURLToPath(new URL('../../build/bin/kvr-replay', import.meta.url));

/** A reason to skip when the programs are not built, else false. */
export const notBuilt = !existsSync(CORE) || !existsSync(REPLAY) ? 'kvr-core and kvr-replay are not built (bash scripts/build product)' : false;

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

/** The time zone of the core and the browser in tests. */
export const TZ = 'Asia/Tokyo';

/**
 * A started core: `url(path)`, `get(path)`, `post(path, body)`, `dir` (its data folder),
 * `openerCalls()` (what the stub opener was asked to open), `firstBurst()` (the data messages a
 * new stream client receives), `log()` (its output so far) and `stop()`. `files` maps paths below
 * the data folder to the texts written there before the core starts.
 */
export async function startCore({ files = {} } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'kvr-pages-'));
  const dir = join(root, 'data');
  const stub = join(root, 'stub');
  mkdirSync(dir);
  mkdirSync(stub);
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, rel)), { recursive: true });
    writeFileSync(join(dir, rel), text);
  }
  const openerLog = join(root, 'opener.log');
  for (const name of ['xdg-open', 'open']) {
    writeFileSync(join(stub, name), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${openerLog}'\n`);
    chmodSync(join(stub, name), 0o755);
  }
  const env = { ...process.env, TZ, PATH: `${stub}:${process.env.PATH || '/usr/bin:/bin'}` };
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const proc = spawn(CORE, ['-dir', dir, '-port', String(port), '-nobrowser'], { stdio: ['pipe', 'pipe', 'pipe'], env });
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
      rmSync(root, { recursive: true, force: true });
      throw new Error('kvr-core did not start:\n' + log);
    }
    const url = (path) => base + path;
    return {
      dir,
      url,
      log: () => log,
      openerCalls: () => (existsSync(openerLog) ? readFileSync(openerLog, 'utf8').split('\n').filter(Boolean) : []),
      get: (path) => fetch(url(path)),
      post: (path, body = {}) => fetch(url(path), {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
      }),
      async firstBurst() {
        const ac = new AbortController();
        const res = await fetch(url('/api/events'), { signal: ac.signal });
        const dec = new TextDecoder();
        let text = '';
        try {
          for await (const chunk of res.body) {
            text += dec.decode(chunk, { stream: true });
            const msgs = parseSSE(text.slice(0, text.lastIndexOf('\n\n') + 2));
            if (msgs.filter((m) => m.event === 'data').length >= 4) return msgs;
          }
        } finally {
          ac.abort();
        }
        return parseSSE(text);
      },
      async stop() {
        if (proc.exitCode === null) {
          const done = new Promise((r) => proc.once('exit', r));
          proc.kill('SIGTERM');
          const t = setTimeout(() => proc.kill('SIGKILL'), 10000);
          await done;
          clearTimeout(t);
        }
        rmSync(root, { recursive: true, force: true });
      },
    };
  }
}
