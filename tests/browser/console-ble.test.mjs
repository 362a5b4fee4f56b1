// The console relaying a Bluetooth board to the real core: machine 1 is set to BLE, the page's
// navigator.bluetooth is a stand-in board (ble-stand-in.mjs), and a small scripted proxy in front
// of the core can answer the relay's exchanges busy after 1 s (as the core does when its receive
// queue stays full), fail them, or hold one back. Whatever happens — notifications cut anywhere,
// busy answers, failed requests, the board going away and coming back — every line the board
// sends reaches the core once and in order, as its receive monitor and its counts show.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, request } from 'node:http';

import { notBuilt, startCore } from '../pages/core.mjs';
import { BLE_STAND_IN } from './ble-stand-in.mjs';
import { launch, newContext, newPage, noBrowser, shot, until } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const BUSY = 'BLE 中継の受信が混み合っています（もう一度送ります）';

let core;
let proxy;
let browser;
let page;

// The proxy: every request goes on to the core, but `rule(body)` of an exchange may answer
// "busy" (400 with the core's text, after 1 s), "fail" (the answer breaks off) or
// "hold" (forwarded when release() is called). Counts what it did in `done`.
async function startProxy(base) {
  const target = new URL(base);
  const p = { rule: null, held: [], done: { busy: 0, fail: 0, hold: 0 } };
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const body = Buffer.concat(chunks);
    if (req.url.startsWith('/api/ble/xfer') && p.rule) {
      const act = p.rule(JSON.parse(body.toString('utf8')));
      if (act) p.done[act] += 1;
      if (act === 'busy') {
        setTimeout(() => {
          res.writeHead(400, { 'Content-Type': 'application/json; charset=utf-8' });
          res.end(JSON.stringify({ error: BUSY }));
        }, 1000);
        return;
      }
      if (act === 'fail') {
        // Headers and then nothing: the browser cannot retry it on its own, the page sees it fail.
        res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': '100' });
        res.write('{"open":');
        setTimeout(() => res.destroy(), 50);
        return;
      }
      if (act === 'hold') await new Promise((r) => p.held.push(r));
    }
    const up = request({ host: target.hostname, port: target.port, method: req.method, path: req.url, headers: req.headers }, (r) => {
      res.writeHead(r.statusCode, r.headers);
      r.pipe(res);
    });
    up.on('error', () => res.destroy());
    res.on('close', () => up.destroy());
    up.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  p.url = (path) => `http://127.0.0.1:${server.address().port}${path}`;
  p.release = () => p.held.splice(0).forEach((r) => r());
  p.stop = () => new Promise((r) => {
    p.release();
    server.closeAllConnections();
    server.close(r);
  });
  return p;
}

// Counter lines as the board sends them: a sequence number, medals in and out.
let seq = 0;
let medalsIn = 1000;
let medalsOut = 500;
const sent = [];
function boardLines(n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    seq += 1;
    medalsIn += 3;
    if (seq % 4 === 0) medalsOut += 8;
    out.push(`$CNT,${seq},${medalsIn},${medalsOut},0,0,0,0,1,0,0`);
  }
  return out;
}
// Sends n lines cut into notifications of 1 to 19 bytes, so lines and pieces never line up.
async function send(n, tail = '') {
  const lines = boardLines(n);
  sent.push(...lines);
  const cuts = [];
  for (let i = 0; i < n * 4; i++) cuts.push(1 + ((i * 7 + seq) % 19));
  await page.evaluate(([text, c]) => window.__ble.emit(text, c), [lines.map((l) => l + '\r\n').join('') + tail, cuts]);
}
// The lines of the core's receive monitor, without their times.
async function monitor() {
  const res = await core.get('/api/monitor?m=1');
  return (await res.json()).map((l) => l.replace(/^\S+ /, ''));
}
async function allArrived() {
  await until(async () => (await monitor()).length >= sent.length, 'the lines in the receive monitor');
  assert.deepEqual(await monitor(), sent, 'every line once, in order');
}
const conn = async () => (await (await core.get('/api/info')).json()).conns[0];
const writes = () => page.evaluate(() => window.__ble.writes.map((w) => ({ how: w.how, text: String.fromCharCode(...w.bytes), n: w.bytes.length })));

before(async () => {
  if (skip) return;
  core = await startCore({
    files: {
      'config.json': JSON.stringify({ conns: [{ ble: true, auto: true }] }),
      'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
    },
  });
  proxy = await startProxy(core.url(''));
  browser = await launch();
  const context = await newContext(browser);
  await context.addInitScript({ content: BLE_STAND_IN });
  page = await newPage(context);
  await page.goto(proxy.url('/'));
  await page.waitForFunction(() => document.body.dataset.link === 'up' && !document.getElementById('ble-btn').hidden, null, WAIT);
});
after(async () => {
  // The refused and dropped exchanges are the browser's own notes about answers this test made.
  if (page) assert.deepEqual(page.errors.filter((e) => !/^Failed to load resource.*\/api\/ble\/xfer\)$/.test(e)), [], 'no page errors');
  if (browser) await browser.close();
  if (proxy) await proxy.stop();
  if (core) await core.stop();
});

test('the board chooser opens only from the click on the BLE button, and the relay opens', { skip }, async () => {
  assert.equal(await page.textContent('#ble-btn'), '🔵 BLE接続');
  assert.equal(await page.textContent('#conn-chip'), 'BLE待機（右の「BLE接続」を押してください）');
  // Asked for outside a click, the chooser refuses: the browser wants the user's gesture.
  const refused = await page.evaluate(async () => (await import('/ui/console-ble.js')).BLE.connect(1).then(() => 'connected', (e) => e.message));
  assert.match(refused, /user gesture/);
  await page.click('#ble-btn');
  await page.locator('.ui-toast', { hasText: 'RX-Q7-7F3A に BLE で接続しました' }).waitFor(WAIT);
  const chooser = await page.evaluate(() => window.__ble.chooser.map((c) => [c.active, c.inClick]));
  assert.deepEqual(chooser.map(([, inClick]) => inClick), [false, true]);
  assert.equal(chooser[1][0], true, 'the click activated the page');
  await page.waitForFunction(() => document.getElementById('ble-btn').hidden, null, WAIT);
  // The core asks the board who it is, through the relay.
  await page.waitForFunction(() => window.__ble.writes.some((w) => String.fromCharCode(...w.bytes) === '#ID\r\n'), null, WAIT);
  assert.equal((await conn()).status.startsWith('接続中'), true);
  // The pump keeps time in a worker, whose timers a minimised console window does not slow down.
  assert.ok(page.workers().some((w) => w.url().endsWith('/ui/console-ble-timer.js')), 'the relay\'s clock worker');
});

test('a 45-byte command reaches the board as writes of 20, 20 and 5 bytes, in order', { skip }, async () => {
  // One exchange is held back while the commands queue in the core, so they come back together.
  proxy.rule = () => (proxy.done.hold === 0 ? 'hold' : undefined);
  await until(() => proxy.held.length === 1, 'an exchange held back');
  const before = (await writes()).length;
  let expected = '';
  for (let i = 0; i < 45; i++) {
    const cmd = i % 3 === 0 ? 'devVer' : 'devSend';
    expected += cmd === 'devVer' ? 'V' : 'S';
    const res = await core.post('/api/cmd', { m: 1, cmd });
    assert.equal(res.status, 200);
  }
  proxy.release();
  proxy.rule = null;
  await page.waitForFunction((n) => window.__ble.writes.length >= n + 3, before, WAIT);
  const got = (await writes()).slice(before, before + 3);
  assert.deepEqual(got.map((w) => w.n), [20, 20, 5]);
  assert.equal(got.map((w) => w.text).join(''), expected);
  assert.ok(got.every((w) => w.how === 'without'));
});

test('lines cut across notifications reach the core once and in order', { skip }, async () => {
  await send(30);
  await allArrived();
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === '受信中', null, WAIT);
});

test('exchanges answered busy after 1 s or failing lose nothing and double nothing', { skip }, async () => {
  // Two busy answers, then two dropped connections, each on an exchange that carries text.
  const plan = ['busy', 'busy', 'fail', 'fail'];
  proxy.rule = (body) => (body.rx !== '' && plan.length ? plan.shift() : undefined);
  await send(8);
  await until(() => proxy.done.busy === 1, 'the first busy answer');
  await send(8);
  await until(() => proxy.done.busy === 2, 'the second busy answer');
  await send(8);
  await until(() => plan.length === 0, 'the failed exchanges');
  await send(8);
  await allArrived();
  proxy.rule = null;
  // The page met both: two refusals and two broken answers of its exchanges.
  const failed = page.errors.filter((e) => /\/api\/ble\/xfer\)$/.test(e));
  assert.equal(failed.filter((e) => /status of 400/.test(e)).length, 2);
  assert.equal(failed.filter((e) => /net::ERR_/.test(e)).length, 2);
});

test('the board going away and coming back: the toolbar says so, and no line is lost, doubled or joined', { skip }, async () => {
  await send(6);
  await allArrived();
  // The board goes away in the middle of a line: its start is never completed.
  await send(4, '$CNT,999,12');
  await page.evaluate(() => window.__ble.drop());
  await page.waitForFunction(() => {
    const b = document.getElementById('ble-btn');
    return !b.hidden && b.textContent === 'BLE 再接続中…';
  }, null, WAIT);
  await until(async () => (await conn()).status === 'BLE待機', 'the core\'s relay closed');
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === 'BLE 再接続中…', null, WAIT);
  await page.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
  await shot(page, 'console-ble-reconnecting');
  await page.waitForFunction(() => document.getElementById('ble-btn').hidden && window.__ble.connected(), null, WAIT);
  await send(10);
  await allArrived();
  // What the core counted: every medal of the lines, nothing from a false line.
  const first = sent[0].split(',');
  const stats = (await (await core.get('/api/state?m=1')).json()).stats;
  assert.equal(stats.in, medalsIn - Number(first[2]));
  assert.equal(stats.out, medalsOut - Number(first[3]));
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === '受信中', null, WAIT);
  await page.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
  await shot(page, 'console-ble-connected');
});

test('"保存して接続" in the connection dialog asks for the board inside its click and relays again', { skip }, async () => {
  const asked = await page.evaluate(() => window.__ble.chooser.length);
  await page.locator('.menu-title', { hasText: '通信' }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: '通信設定（COMポート・デモ）…' }).click();
  await page.locator('.ui-back:not([hidden]) .ui-dlg .ui-btns button', { hasText: '保存して接続' }).click();
  await page.locator('.ui-toast', { hasText: 'RX-Q7-7F3A に BLE で接続しました' }).last().waitFor(WAIT);
  const chooser = await page.evaluate((n) => window.__ble.chooser.slice(n).map((c) => c.inClick), asked);
  assert.deepEqual(chooser, [true], 'the chooser was asked for while the click was handled');
  assert.equal((await (await core.get('/api/config')).json()).conns[0].ble, true, 'the dialog saved the machine as BLE');
  await page.waitForFunction(() => document.getElementById('ble-btn').hidden && window.__ble.connected(), null, WAIT);
  await send(5);
  await allArrived();
});

test('closing the console closes the relay at once, not by the core\'s silence timeout', { skip }, async () => {
  await page.close();
  await until(async () => (await conn()).status === 'BLE待機', 'the core\'s relay closed');
  assert.equal((await conn()).err, '');
});

test('a browser without Web Bluetooth says so when the BLE button is pressed', { skip }, async () => {
  const context = await newContext(browser);
  await context.addInitScript({ content: 'delete Navigator.prototype.bluetooth; delete navigator.bluetooth;' });
  const plain = await newPage(context);
  await plain.goto(core.url('/'));
  await plain.waitForFunction(() => document.body.dataset.link === 'up' && !document.getElementById('ble-btn').hidden, null, WAIT);
  await plain.click('#ble-btn');
  const notice = plain.locator('.ui-toast.err');
  await notice.waitFor(WAIT);
  assert.equal(await notice.textContent(), 'BLE 接続できません：このブラウザは Bluetooth (BLE) に対応していません。Chrome か Edge で開いてください');
  assert.deepEqual(plain.errors, []);
  await context.close();
});
