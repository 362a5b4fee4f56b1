// The harness itself: what the browser tests rely on to fail when they should.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, newContext, newPage, noBrowser, until, watch } from './browser.mjs';
import { startStandIn } from './stand-in.mjs';

let browser;
before(async () => {
  if (!noBrowser) browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
});

test('the watcher sees a shared worker\'s console errors and exceptions, in a worker without the newer interfaces', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  // Answers each page at once, then reports what it lacks and fails.
  si.workerScript = `self.onconnect = (e) => {
    const p = e.ports[0];
    p.onmessage = () => p.postMessage({ t: 'snap', to: null, info: null, data: [], down: false });
    p.start();
    console.error('worker broke: ' + typeof [].toSorted + ' ' + typeof Object.groupBy);
    setTimeout(() => { throw new Error('worker boom'); }, 0);
  };`;
  const w = await watch(browser);
  const context = await newContext(browser);
  try {
    const page = await newPage(context);
    await page.goto(si.url('/'));
    await until(() => w.workerErrors().length >= 2, 'the worker errors');
    const errors = w.workerErrors().join('\n');
    assert.match(errors, /worker broke: undefined undefined/);
    assert.match(errors, /worker boom/);
    assert.equal(await page.evaluate(() => typeof [].toSorted), 'undefined', 'and the page lacks them too');
  } finally {
    await context.close();
    await w.stop();
    await si.close();
  }
});

test('the context is the users\' one: ja-JP, Asia/Tokyo, device pixel ratio 1', { skip: noBrowser }, async () => {
  const si = await startStandIn();
  const context = await newContext(browser);
  try {
    const page = await newPage(context);
    await page.goto(si.url('/fonts/OFL.txt'));
    const got = await page.evaluate(() => ({
      lang: navigator.language,
      tz: Intl.DateTimeFormat().resolvedOptions().timeZone,
      offset: new Date(2026, 0, 1).getTimezoneOffset(),
      dpr: devicePixelRatio,
    }));
    assert.deepEqual(got, { lang: 'ja-JP', tz: 'Asia/Tokyo', offset: -540, dpr: 1 });
  } finally {
    await context.close();
    await si.close();
  }
});
