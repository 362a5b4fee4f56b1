// The page modules in a real browser, served by the core: every module of web/lib and web/ui
// loads from its address, the catalogue formats there as under node, and the console page shows
// machine 1 from the event stream.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser } from './browser.mjs';

const skip = notBuilt || noBrowser;
const modules = (dir) => readdirSync(new URL(`../../rxq7counter/web/${dir}/`, import.meta.url))
  .filter((f) => f.endsWith('.js')).map((f) => `/${dir}/${f}`);

let core;
let browser;
let context;
before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launch();
  context = await newContext(browser);
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

test('every page module loads in the browser and formats as under node', { skip }, async () => {
  const page = await newPage(context);
  const errors = page.errors;
  await page.goto(core.url('/fonts/OFL.txt'));
  const failed = await page.evaluate(async (paths) => {
    const bad = [];
    for (const p of paths) {
      try {
        await import(p);
      } catch (e) {
        bad.push(p + ': ' + e);
      }
    }
    return bad;
  }, [...modules('lib'), ...modules('ui'), '/live.js']);
  assert.deepEqual(failed, []);
  const texts = await page.evaluate(async () => {
    const { fmtField } = await import('/lib/fields.js');
    const { fillTemplate } = await import('/lib/template.js');
    const rec = { stats: { diff: 120, bbProb: 214.6, in: 1234, bigCount: 7 }, history: [], points: [] };
    return [fmtField('diff', rec), fmtField('bbProb', rec, { probDecimals: 1 }), fmtField('in', rec, { digits: 6 }),
      fillTemplate('{nokey} {bigCount:digits=3}', rec)];
  });
  assert.deepEqual(texts, ['+120', '1/214.6', '001234', '{nokey} 007']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the console page shows machine 1 from the event stream', { skip }, async () => {
  const page = await newPage(context);
  const errors = page.errors;
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.body.dataset.link === 'up', null, { timeout: 15000 });
  assert.equal(await page.textContent('#conn-chip'), '未接続');
  assert.equal(await page.textContent('#sb-msg'), 'カウント停止しました');
  assert.equal(await page.isHidden('#tb-machine'), true, 'one machine: no selector');
  assert.deepEqual(errors, []);
  await page.close();
});
