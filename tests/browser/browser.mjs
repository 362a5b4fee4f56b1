// The browser-test harness. Every browser test file uses it:
//   launch()          the machine's Chromium through playwright-core ($KVR_CHROMIUM, else the
//                     first of chromium, chromium-browser, google-chrome on PATH): --no-sandbox
//                     only as root, --disable-dev-shm-usage, no background networking, TZ Tokyo;
//                     launch({ executablePath, args }) starts another build with more arguments;
//   newContext(b, o)  a context as the users' browsers are: locale ja-JP, time zone Asia/Tokyo,
//                     device pixel ratio 1; the interfaces newer than Chromium 103 (the
//                     committed deny-list) deleted from every page before it runs, and on
//                     request SharedWorker and/or Web Locks too;
//   watch(b)          a browser-level CDP session that sees pages and shared workers: it counts
//                     the requests of /api/events of every target, collects the shared workers'
//                     console errors and exceptions, and deletes the same interfaces in the live
//                     worker before its code runs;
//   shot(page, name)  a screenshot kept under build/browser-artifacts/.
// Tests wait on DOM state (waitForFunction, locators), never on sleeps.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { TZ } from '../pages/core.mjs';

function findBrowser() {
  if (process.env.KVR_CHROMIUM) return process.env.KVR_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$1"', 'sh', name], { encoding: 'utf8' }).trim() || null;
    } catch { /* not on PATH */ }
  }
  return null;
}

export const BROWSER = findBrowser();

/** A reason to skip when no browser is found, else false. */
export const noBrowser = BROWSER ? false : 'no Chromium found (set KVR_CHROMIUM)';

export function launch({ executablePath = BROWSER, args: more = [] } = {}) {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const args = ['--disable-dev-shm-usage', '--disable-background-networking', '--disable-component-update',
    '--no-first-run', '--no-default-browser-check'];
  if (root) args.push('--no-sandbox');
  return chromium.launch({ executablePath, args: [...new Set([...args, ...more])], env: { ...process.env, TZ } });
}

const DENY = JSON.parse(readFileSync(new URL('../baseline/newer-than-chromium-103.json', import.meta.url), 'utf8'));

// Deletes the deny-listed interfaces, in a page or a worker. "TypedArray" is the prototype of
// the typed arrays; entries whose owner this global lacks are skipped.
export const OLD_BROWSER_SCRIPT = `(() => {
  const apis = ${JSON.stringify(DENY.js.map((e) => e.api))};
  for (const api of apis) {
    const parts = api.split('.');
    const name = parts.pop();
    let owner = globalThis;
    for (const p of parts) {
      owner = p === 'TypedArray' ? Object.getPrototypeOf(Int8Array) : owner == null ? undefined : owner[p];
    }
    if (owner == null) continue;
    try { delete owner[name]; } catch (e) { /* not configurable */ }
  }
})();`;

const WITHOUT = {
  SharedWorker: 'delete window.SharedWorker;',
  locks: 'delete Navigator.prototype.locks;',
};

/**
 * A new context: ja-JP, Asia/Tokyo, device pixel ratio 1, a 1280 × 720 window. Options:
 * `old` (default true) deletes the deny-listed interfaces in every page; `without` lists
 * interfaces to delete as well ("SharedWorker", "locks").
 */
export async function newContext(browser, { old = true, without = [], ...rest } = {}) {
  const context = await browser.newContext({
    locale: 'ja-JP', timezoneId: TZ, deviceScaleFactor: 1, viewport: { width: 1280, height: 720 }, ...rest,
  });
  const parts = [];
  if (old) parts.push(OLD_BROWSER_SCRIPT);
  for (const w of without) parts.push(WITHOUT[w]);
  if (parts.length) await context.addInitScript({ content: parts.join('\n') });
  return context;
}

// Console errors that are the browser's own notes about expected answers: the favicon the pages
// do not have, and streams the server refuses or drops (the live store's subject).
const EXPECTED = /\/favicon\.ico$|\/api\/events$/;

/** A page of the context whose errors and console errors are collected in page.errors. */
export async function newPage(context) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    const where = m.location() && m.location().url;
    if (/^Failed to load resource/.test(m.text()) && EXPECTED.test(where || '')) return;
    page.errors.push(`${m.text()} (${where || page.url()})`);
  });
  return page;
}

const PRELUDE = '/__kvr-test/old-browser.js';

/**
 * Watches the browser through CDP: `streams()` the /api/events requests of every page and shared
 * worker so far, `workers()` the shared workers seen, `workerErrors()` their console errors and
 * exceptions, `stop()`. With `old` (default true) the live worker runs with the deny-listed
 * interfaces deleted: its script is given a first import that deletes them.
 */
export async function watch(browser, { old = true } = {}) {
  const cdp = await browser.newBrowserCDPSession();
  const streams = [];
  const workers = [];
  const errors = [];
  cdp.on('Fetch.requestPaused', async (p) => {
    const url = p.request.url;
    try {
      if (url.endsWith(PRELUDE)) {
        await cdp.send('Fetch.fulfillRequest', {
          requestId: p.requestId, responseCode: 200,
          responseHeaders: [{ name: 'Content-Type', value: 'text/javascript' }],
          body: Buffer.from(OLD_BROWSER_SCRIPT).toString('base64'),
        });
      } else if (p.responseStatusCode !== undefined) {
        // The live worker's script at the response stage: the prelude goes first.
        const { body, base64Encoded } = await cdp.send('Fetch.getResponseBody', { requestId: p.requestId });
        const text = base64Encoded ? Buffer.from(body, 'base64').toString('utf8') : body;
        await cdp.send('Fetch.fulfillRequest', {
          requestId: p.requestId, responseCode: p.responseStatusCode, responseHeaders: p.responseHeaders,
          body: Buffer.from(`import '${PRELUDE}';\n${text}`).toString('base64'),
        });
      } else {
        if (new URL(url).pathname === '/api/events') streams.push(url);
        await cdp.send('Fetch.continueRequest', { requestId: p.requestId });
      }
    } catch { /* the target went away */ }
  });
  const patterns = [{ urlPattern: '*/api/events*', requestStage: 'Request' }];
  if (old) {
    patterns.push({ urlPattern: '*/live-worker.js*', requestStage: 'Response' });
    patterns.push({ urlPattern: `*${PRELUDE}`, requestStage: 'Request' });
  }
  await cdp.send('Fetch.enable', { patterns });

  const sessions = new Map();
  const pending = new Map();
  let nextId = 100;
  cdp.on('Target.targetCreated', async ({ targetInfo }) => {
    if (targetInfo.type !== 'shared_worker') return;
    workers.push(targetInfo.url);
    try {
      const { sessionId } = await cdp.send('Target.attachToTarget', { targetId: targetInfo.targetId, flatten: false });
      sessions.set(sessionId, targetInfo.url);
      await cdp.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id: 1, method: 'Runtime.enable' }) });
    } catch { /* gone already */ }
  });
  cdp.on('Target.receivedMessageFromTarget', ({ sessionId, message }) => {
    const m = JSON.parse(message);
    if (m.id && pending.has(m.id)) {
      pending.get(m.id)(m.result ? m.result.result.value : undefined);
      pending.delete(m.id);
      return;
    }
    const where = sessions.get(sessionId) || 'worker';
    if (m.method === 'Runtime.consoleAPICalled' && m.params.type === 'error') {
      errors.push(`${where}: ${m.params.args.map((a) => a.value ?? a.description).join(' ')}`);
    } else if (m.method === 'Runtime.exceptionThrown') {
      const d = m.params.exceptionDetails;
      errors.push(`${where}: ${d.exception?.description || d.text}`);
    }
  });
  await cdp.send('Target.setDiscoverTargets', { discover: true });
  return {
    streams: () => streams.length,
    workers: () => workers.slice(),
    workerErrors: () => errors.slice(),
    /** The value of a JavaScript expression in every shared worker watched. */
    inWorkers(expression) {
      return Promise.all([...sessions.keys()].map((sessionId) => new Promise((resolve) => {
        const id = nextId++;
        pending.set(id, resolve);
        cdp.send('Target.sendMessageToTarget', {
          sessionId, message: JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }),
        }).catch(() => resolve(undefined));
      })));
    },
    async stop() {
      await cdp.detach().catch(() => {});
    },
  };
}

/** Waits until fn() (sync or async) is true, polling every 20 ms: for state outside the pages. */
export async function until(fn, what = 'the condition', timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await fn()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const ARTIFACTS = fileURLToPath(new URL('../../build/browser-artifacts/', import.meta.url));

/** Saves a screenshot of the page as build/browser-artifacts/<name>.png. */
export async function shot(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: `${ARTIFACTS}${name.replace(/[^\w.-]+/g, '-')}.png` });
}
