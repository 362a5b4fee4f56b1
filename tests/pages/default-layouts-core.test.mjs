// The shipped layouts in the real core: installed into a fresh data folder, served at
// /layouts/<percent-encoded name>.json whatever the player saved under that name, a player's
// edited file kept over a restart, and the console's extra layout made through the core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { LAYOUTS_DIR } from '../../tools/layouts/make-layouts.mjs';
import { ensureExtraLayout, EXTRA_DONE_KEY, EXTRA_LAYOUT, layoutIO } from '../../rxq7counter/web/lib/extra-layout.js';
import { notBuilt, startCore } from './core.mjs';

const NAMES = ['dodara風', 'OBS_オリジナル', 'OBS_サイドパネル', 'OBS_下部バー', 'OBS_縦配信'];
const shippedText = (name) => readFileSync(LAYOUTS_DIR + name + '.json', 'utf8');
const STALE = '(the core embeds web/ at build time: bash scripts/build product)';

test('a fresh data folder gets the five layouts, and /layouts/ answers each by its encoded name', { skip: notBuilt }, async () => {
  const core = await startCore();
  try {
    const dir = join(core.dir, 'layouts');
    assert.deepEqual(readdirSync(dir).filter((f) => f.endsWith('.json')).sort(), NAMES.map((n) => n + '.json').sort());
    for (const name of NAMES) {
      assert.equal(readFileSync(join(dir, name + '.json'), 'utf8'), shippedText(name), `${name} installed ${STALE}`);
      const res = await core.get('/layouts/' + encodeURIComponent(name) + '.json');
      assert.equal(res.status, 200, name);
      assert.equal(await res.text(), shippedText(name), `${name} served ${STALE}`);
    }
    const list = await (await core.get('/api/layouts')).json();
    for (const name of NAMES) assert.ok(list.includes(name), `/api/layouts lists ${name}`);
  } finally {
    await core.stop();
  }
});

test('a player\'s edited layout of a shipped name survives a restart, while /layouts/ answers the shipped one', { skip: notBuilt }, async () => {
  const mine = JSON.stringify({ version: 1, name: 'OBS_オリジナル', width: 640, height: 360, widgets: [] });
  // A data folder whose player had saved an edited "OBS_オリジナル" before this start.
  const core = await startCore({ files: { 'layouts/OBS_オリジナル.json': mine } });
  try {
    assert.equal(readFileSync(join(core.dir, 'layouts', 'OBS_オリジナル.json'), 'utf8'), mine);
    assert.equal(await (await core.get('/api/layout?name=' + encodeURIComponent('OBS_オリジナル'))).text(), mine);
    assert.equal(await (await core.get('/layouts/' + encodeURIComponent('OBS_オリジナル') + '.json')).text(), shippedText('OBS_オリジナル'));
    // The other four were installed beside it.
    for (const name of NAMES.filter((n) => n !== 'OBS_オリジナル')) {
      assert.equal(readFileSync(join(core.dir, 'layouts', name + '.json'), 'utf8'), shippedText(name), name);
    }
  } finally {
    await core.stop();
  }
});

test('the extra layout is made through the core from the shipped files, once', { skip: notBuilt }, async () => {
  const core = await startCore();
  try {
    const store = new Map();
    const io = {
      ...layoutIO(fetch, core.url('')),
      storage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) },
    };
    assert.equal(await ensureExtraLayout(io), 'created');
    assert.equal(store.get(EXTRA_DONE_KEY), '1');
    const res = await core.get('/api/layout?name=' + encodeURIComponent(EXTRA_LAYOUT));
    assert.equal(res.status, 200);
    const doc = await res.json();
    assert.equal(doc.name, EXTRA_LAYOUT);
    assert.equal(doc.widgets.length, 56);
    assert.ok((await (await core.get('/api/layouts')).json()).includes(EXTRA_LAYOUT));
    // Another browser (no key) finds it there and only sets its key.
    store.clear();
    assert.equal(await ensureExtraLayout(io), 'existed');
  } finally {
    await core.stop();
  }
});
