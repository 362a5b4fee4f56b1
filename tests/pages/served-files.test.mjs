// The core serves the web folder at the addresses that stored layouts and streaming software
// use: every file below rxq7counter/web/ at "/" + its path, with its bytes and its media type.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

import { ICONS, MEDALS } from '../../rxq7counter/web/lib/images.js';
import { notBuilt, startCore } from './core.mjs';

const WEB = fileURLToPath(new URL('../../rxq7counter/web/', import.meta.url));

function files(dir) {
  return readdirSync(dir).flatMap((f) => {
    const p = join(dir, f);
    return statSync(p).isDirectory() ? files(p) : [relative(WEB, p).split(sep).join('/')];
  });
}

// The address of a web file: each path segment URL-encoded (layout names are Japanese).
const address = (path) => '/' + path.split('/').map(encodeURIComponent).join('/');

// The web folder is compiled into the core: a change shows only after a build.
const STALE = '(the core embeds web/ at build time: bash scripts/build product)';

const TYPES = { js: 'text/javascript', svg: 'image/svg+xml', woff2: 'font/woff2', txt: 'text/plain', json: 'application/json', html: 'text/html' };

let core;
before(async () => { if (!notBuilt) core = await startCore(); });
after(async () => { if (core) await core.stop(); });

test('every web file is served at its path with its bytes', { skip: notBuilt }, async () => {
  const all = files(WEB);
  assert.ok(all.length > 20, 'the web folder is found');
  for (const path of all) {
    const res = await core.get(address(path));
    assert.equal(res.status, 200, `${path} ${STALE}`);
    const ext = path.slice(path.lastIndexOf('.') + 1);
    if (TYPES[ext]) assert.ok(res.headers.get('content-type').startsWith(TYPES[ext]), `${path}: ${res.headers.get('content-type')}`);
    assert.ok(Buffer.from(await res.arrayBuffer()).equals(readFileSync(join(WEB, path))), `${path} ${STALE}`);
  }
});

test('the addresses already in use answer', { skip: notBuilt }, async () => {
  const stable = [
    MEDALS, ...ICONS.map((i) => i.src), '/fonts/DSEG7Classic-Bold.woff2', '/fonts/DSEG7Classic-Regular.woff2',
    '/fonts/DSEG14Classic-Regular.woff2', '/fonts/OFL.txt', '/live.js',
  ];
  for (const path of stable) assert.equal((await core.get(path)).status, 200, path);
  for (const path of files(WEB).filter((p) => p.startsWith('layouts/'))) {
    const name = path.slice(8, -5);
    const res = await core.get('/layouts/' + encodeURIComponent(name) + '.json');
    assert.equal(res.status, 200, path);
    assert.equal((await res.json()).name, name, `${path} names itself`);
  }
});

test('the old address of the stream merge gives the same module', { skip: notBuilt }, async () => {
  const text = await (await core.get('/live.js')).text();
  assert.match(text, /export \* from '\.\/lib\/live\.js'/);
  const page = await (await core.get('/')).text();
  for (const m of page.matchAll(/from '([^']+)'/g)) assert.equal((await core.get(m[1])).status, 200, m[1]);
});

test('the editor page is served at /editor with every module it loads', { skip: notBuilt }, async () => {
  const res = await core.get('/editor?layout=' + encodeURIComponent('名前'));
  assert.equal(res.status, 200, STALE);
  assert.ok(res.headers.get('content-type').startsWith('text/html'));
  const page = await res.text();
  assert.equal(page, readFileSync(join(WEB, 'editor.html'), 'utf8'), STALE);
  // Every module reachable from the page's script answers (imports are absolute or relative).
  const seen = new Set();
  const queue = [...page.matchAll(/from "([^"]+)"/g)].map((m) => m[1]);
  while (queue.length) {
    const path = queue.shift();
    if (seen.has(path)) continue;
    seen.add(path);
    const r = await core.get(path);
    assert.equal(r.status, 200, path);
    const text = await r.text();
    for (const m of text.matchAll(/\bfrom\s+'([^']+)'/g)) queue.push(new URL(m[1], 'http://x' + path).pathname);
  }
  assert.ok(seen.has('/ui/editor-canvas.js') && seen.has('/lib/editor-undo.js'), [...seen].join(' '));
});
