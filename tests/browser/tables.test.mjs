// The history and payout tables, the stat boxes and the ranking board on the overlay page in
// Chromium, against the real core with a known day loaded (tests/fixtures/days) and kvr-rankd as
// the ranking server. Every wait is on DOM state; redraws are counted on the widgets.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { dayMachineFile } from '../fixtures/days/days.mjs';
import { REPLAY, notBuilt, startCore } from '../pages/core.mjs';
import { launch, noBrowser, until } from './browser.mjs';

const RANKD = fileURLToPath(new URL('../../build/bin/kvr-rankd', import.meta.url));
const skip = notBuilt || noBrowser || (!existsSync(RANKD) && 'kvr-rankd is not built');
const ARTIFACTS = fileURLToPath(new URL('../../build/artifacts/', import.meta.url));
const WAIT = { timeout: 20000 };

/** kvr-rankd on a free port: `url`, `mode(m)`, `log()`, `stop()`. */
async function startRankd() {
  const dir = mkdtempSync(join(tmpdir(), 'kvr-rankd-'));
  const portFile = join(dir, 'port');
  const proc = spawn(RANKD, ['--port-file', portFile], { stdio: 'ignore' });
  await until(() => existsSync(portFile) && Number(readFileSync(portFile, 'utf8')) > 0, 'kvr-rankd to listen');
  const url = 'http://127.0.0.1:' + Number(readFileSync(portFile, 'utf8'));
  const call = async (method, path, body) => {
    const res = await fetch(url + path, { method, headers: { 'Content-Type': 'application/json' }, body: body && JSON.stringify(body) });
    return res.json();
  };
  return {
    url,
    mode: (m) => call('POST', '/_rankd/mode', m),
    log: () => call('GET', '/_rankd/log'),
    async stop() {
      const done = new Promise((r) => proc.once('exit', r));
      proc.kill('SIGTERM');
      await done;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

let core;
let rankd;
let browser;
let day;
before(async () => {
  if (skip) return;
  core = await startCore();
  rankd = await startRankd();
  browser = await launch();
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  day = dayMachineFile(1000, { replay: REPLAY });
  // The day's machine with payout pictures and a countdown on class 8.
  const s = day.file.settings;
  s.payoutImg = Array(17).fill('');
  s.payoutImg[2] = '/icons/cherry.svg';
  s.payoutImg[8] = '/icons/bell.svg';
  s.payoutImg[15] = '/img/../secret.png';
  s.countdown = Array(17).fill(0);
  s.countdown[8] = 500;
  writeFileSync(join(core.dir, 'saves', 'day-1000.json'), JSON.stringify(day.file));
  const res = await core.post('/api/load?m=1&name=day-1000');
  assert.equal(res.status, 200, await res.text());
  const cfg = await core.post('/api/rank/config', { enabled: true, server: rankd.url });
  assert.equal(cfg.status, 200, await cfg.text());
});
after(async () => {
  if (browser) await browser.close();
  if (rankd) await rankd.stop();
  if (core) await core.stop();
});

async function saveLayout(name, widgets, width = 1280, height = 720) {
  const res = await core.post('/api/layout?name=' + encodeURIComponent(name), { version: 1, name, width, height, bg: '#101820', widgets });
  assert.equal(res.status, 200, await res.text());
}

/** The overlay page; `trouble` collects errors, failed answers (but those `allowed`) and outside requests. */
async function openView(path, allowed = /^$/, viewport = { width: 1280, height: 720 }) {
  const page = await browser.newPage({ viewport });
  const trouble = [];
  page.on('pageerror', (e) => trouble.push('page error: ' + e));
  page.on('console', (m) => {
    if (m.type() === 'error' && !(/^Failed to load resource/.test(m.text()) && allowed.test(m.location().url))) trouble.push('console: ' + m.text());
  });
  page.on('response', (r) => { if (r.status() >= 400 && !allowed.test(r.url())) trouble.push(r.status() + ' ' + r.url()); });
  page.on('request', (r) => { if (!r.url().startsWith(core.url('/'))) trouble.push('outside request: ' + r.url()); });
  await page.goto(core.url(path));
  await page.waitForSelector('body[data-loads]', WAIT);
  // The checks read computed styles: the tables' style sheet has loaded.
  await page.waitForFunction(() => {
    const l = document.querySelector('link[data-tables-css]');
    return l && l.sheet;
  }, null, WAIT);
  return { page, trouble };
}

async function keep(page, id, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.locator(`[data-id="${id}"]`).screenshot({ path: ARTIFACTS + name + '.png' });
}

const TABLES = [
  { id: 'hist', type: 'history', x: 0, y: 0, w: 820, h: 330, p: {} },
  { id: 'hist2', type: 'history', x: 0, y: 340, w: 300, h: 120, p: { columns: 'no,type,ren,time,bogus', rows: 4, includeCT: false, newestFirst: false, numColor: '#00ff00' } },
  { id: 'pay', type: 'payout', x: 830, y: 0, w: 440, h: 330, p: { rows: '0-3,8,15,BB,RB,CT', imgMode: 'left' } },
  { id: 'tenjo', type: 'tenjo', x: 310, y: 340, w: 250, h: 120, p: { tenjo: 1000 } },
  { id: 'slump', type: 'slumpinfo', x: 570, y: 340, w: 300, h: 170, p: { showMin: true } },
  { id: 'ren', type: 'rendiff', x: 880, y: 340, w: 260, h: 120, p: {} },
  { id: 'model', type: 'rankboard', x: 0, y: 520, w: 560, h: 190, p: { scope: 'mymodel' } },
];

// The history entries the page holds for machine 1, and a row's cells as shown.
const pageHistory = (page) => page.evaluate(async () => (await import('/ui/live-source.js')).machine(1).history);
const rowsOf = (page, id) => page.$$eval(`[data-id="${id}"] tbody tr`, (trs) => trs.map((tr) => ({
  cells: [...tr.cells].map((c) => c.textContent), color: getComputedStyle(tr).color, bg: getComputedStyle(tr).backgroundColor,
  no: tr.cells[0] ? getComputedStyle(tr.cells[0]).color : '',
})));

test('the history tables show the day newest first, fill their rows and mark the newest', { skip }, async () => {
  await saveLayout('tables', TABLES);
  const { page, trouble } = await openView('/view?layout=tables', /\/api\/rank\/board\?/);
  await page.waitForFunction(() => document.querySelectorAll('[data-id="hist"] tbody tr').length === 12, null, WAIT);
  const history = await pageHistory(page);
  assert.ok(history.length >= 4 && history.length < 12, `${history.length} entries in a day of 1000 games`);
  const heads = await page.$$eval('[data-id="hist"] thead th', (ths) => ths.map((t) => t.textContent));
  assert.deepEqual(heads, ['No', 'G', '種別', '獲得数', '連', '累計G数', 'COUNTER', '出玉率', '営業率', '収支金額', 'BB確率', 'RB確率', 'AT確率', '合成確率']);
  const rows = await rowsOf(page, 'hist');
  const newest = history[history.length - 1];
  const name = (e) => (e.type === 'CT' ? 'AT' : e.type) + ' ' + e.typeNo;
  const colour = { BIG: 'rgb(255, 48, 48)', REG: 'rgb(48, 160, 255)', CT: 'rgb(255, 204, 0)' };
  // Row k is entry n − 1 − k, then filler rows.
  const cases = history.slice().reverse().map((e, k) => [k, e]);
  for (const [k, e] of cases) {
    const r = rows[k];
    assert.equal(r.cells[0], String(e.no).padStart(3, '0'), `row ${k}: No`);
    assert.equal(r.cells[1], String(e.g));
    assert.equal(r.cells[2], name(e));
    assert.equal(r.cells[4], e.ren === 0 ? '' : String(e.ren));
    assert.equal(r.cells[6], (e.counter > 0 ? '+' : '') + e.counter);
    assert.match(r.cells[7], /^\d+\.\d\d%$/);
    assert.equal(r.color, colour[e.type], `row ${k}: coloured by type`);
    assert.equal(r.bg, e === newest ? 'rgba(255, 255, 255, 0.12)' : 'rgba(0, 0, 0, 0)', `row ${k}: the newest is highlighted`);
  }
  for (const r of rows.slice(history.length)) assert.ok(r.cells.every((c) => c === ''), 'filler rows are empty');
  assert.ok(history.some((e) => e.type === 'CT'), 'the day has an AT period');

  // Without AT rows, oldest first, the last four: the No column in its own colour.
  const bonuses = history.filter((e) => e.type !== 'CT').slice(-4);
  const small = await rowsOf(page, 'hist2');
  assert.deepEqual(small.map((r) => r.cells.slice(0, 3)), bonuses.map((e) => [String(e.no).padStart(3, '0'), name(e), e.ren ? String(e.ren) : '']));
  assert.ok(small.every((r) => /^\d\d:\d\d$/.test(r.cells[3])), 'the time of day');
  assert.ok(small.every((r) => r.no === 'rgb(0, 255, 0)'));
  const fits = await page.$eval('[data-id="hist"]', (e) => e.scrollWidth <= e.clientWidth + 1);
  assert.ok(fits, 'the table fits its width');
  await keep(page, 'hist', 'history');
  await keep(page, 'hist2', 'history-small');
  assert.deepEqual(trouble, []);
  await page.close();
});

test('the payout table counts the classes, shows their pictures and marks, and the header', { skip }, async () => {
  const { page, trouble } = await openView('/view?layout=tables', /\/api\/rank\/board\?/);
  await page.waitForFunction(() => document.querySelectorAll('[data-id="pay"] tbody tr').length === 9, null, WAIT);
  const stats = await page.evaluate(async () => (await import('/ui/live-source.js')).machine(1).stats);
  const rows = await page.$$eval('[data-id="pay"] tbody tr', (trs) => trs.map((tr) => ({
    row: tr.dataset.row, cells: [...tr.cells].map((c) => c.textContent), img: tr.querySelector('img') && tr.querySelector('img').getAttribute('src'),
  })));
  const count = (row) => (row === 'BB' ? stats.bigCount : row === 'RB' ? stats.regCount : row === 'CT' ? stats.ctCount : stats.payouts[Number(row)]);
  const cases = [
    // row, label, picture
    ['0', 'ハズレ', null], ['1', '1枚払出', null], ['2', '2枚払出', '/icons/cherry.svg'], ['3', '3枚払出', null],
    ['8', '8枚払出', '/icons/bell.svg'], ['15', '15枚払出', null], ['BB', 'BB', null], ['RB', 'RB', null], ['CT', 'AT', null],
  ];
  for (const [i, [row, label, img]] of cases.entries()) {
    const r = rows[i];
    const n = count(row);
    assert.deepEqual([r.row, r.cells[1], r.img], [row, label, img], row);
    assert.equal(r.cells[2], String(n), row + ': count');
    assert.equal(r.cells[3], n > 0 ? '1/' + (stats.games / n).toFixed(2) : '', row + ': probability');
    assert.equal(r.cells[4], n > 0 ? ((n / stats.games) * 100).toFixed(2) + '%' : '', row + ': share');
    assert.equal(r.cells[5], row === '8' ? String(stats.countdownLeft[8]) : '', row + ': countdown');
  }
  assert.equal(await page.textContent('[data-id="pay"] .pt-games'), '総回数 ' + stats.games);
  assert.match(await page.textContent('[data-id="pay"] .pt-base'), /^ベース値 (\d+\.\d{5}|データ異常)?$/);
  await page.waitForFunction(() => [...document.querySelectorAll('[data-id="pay"] img')].every((i) => i.complete && i.naturalWidth > 0), null, WAIT);
  const pic = await page.$eval('[data-id="pay"] img', (i) => [i.getBoundingClientRect().width, i.getBoundingClientRect().height]);
  assert.ok(pic[0] >= 10 && pic[0] <= 12 * 2.4 && pic[0] === pic[1], `picture ${pic}`);
  const marks = await page.$$eval('[data-id="pay"] .pt-sq', (s) => s.map((e) => [e.closest('tr').dataset.row, getComputedStyle(e).backgroundColor]));
  assert.deepEqual(marks.filter(([r]) => r === 'BB' || r === 'RB'), [['BB', 'rgb(224, 16, 16)'], ['RB', 'rgb(255, 255, 255)']]);
  await keep(page, 'pay', 'payout');
  assert.deepEqual(trouble, []);
  await page.close();
});

test('the stat boxes: ceiling, graph summary and chain difference, with their tags', { skip }, async () => {
  const { page, trouble } = await openView('/view?layout=tables', /\/api\/rank\/board\?/);
  await page.waitForFunction(() => document.querySelector('[data-id="ren"] .sb-text'), null, WAIT);
  const values = await page.evaluate(async () => {
    const { machine } = await import('/ui/live-source.js');
    const { fmtField } = await import('/lib/fields.js');
    const r = machine(1);
    return {
      left: fmtField('tenjoLeft', r, { tenjo: 1000 }), drop: fmtField('maxHamariCoins', r), max: fmtField('maxDiff', r),
      min: fmtField('minDiff', r), ren: fmtField('renDiff', r), chain: r.history.filter((e) => e.type !== 'CT').slice(-1)[0].ren,
    };
  });
  const box = (id) => page.$eval(`[data-id="${id}"]`, (e) => ({
    tag: e.querySelector('.sb-tag').textContent,
    tagFont: getComputedStyle(e.querySelector('.sb-tag')).fontFamily,
    title: e.querySelector('.sb-title').style.display === 'none' ? null : e.querySelector('.sb-title').textContent,
    rows: [...e.querySelectorAll('.sb-row')].map((r) => [
      r.querySelector('.sb-label') ? r.querySelector('.sb-label').textContent : '',
      r.querySelector('.sb-text').textContent, r.querySelector('.sb-unit') ? r.querySelector('.sb-unit').textContent : '',
    ]),
    fits: [...e.querySelectorAll('.sb-text')].every((t) => t.scrollWidth <= t.clientWidth + 1),
  }));
  const left = Number(values.left);
  const cases = [
    ['tenjo', '天井', '天井まで', [['', left > 0 ? '-' + left : '天井', '']]],
    ['slump', null, '本日のグラフ', [['最大ハマり', Number(values.drop) > 0 ? '-' + values.drop : '0', '枚'], ['最高差枚', values.max, '枚'], ['最低差枚', values.min, '枚']]],
    ['ren', '連チャン中の差枚', values.chain + '連', [['', values.ren, '枚']]],
  ];
  for (const [id, tag, title, rows] of cases) {
    const b = await box(id);
    if (tag !== null) assert.equal(b.tag, tag, id);
    assert.equal(b.title, title, id);
    assert.deepEqual(b.rows, rows, id);
    assert.ok(b.fits, id + ': the numbers fit');
  }
  assert.match((await box('tenjo')).tagFont, /Impact, "Arial Black", "?Meiryo"?, sans-serif/);
  for (const [id, name] of [['tenjo', 'tenjo'], ['slump', 'slumpinfo'], ['ren', 'rendiff']]) await keep(page, id, name);
  assert.deepEqual(trouble, []);
  await page.close();
});

test('an unchanged day is not drawn again when the same data arrives', { skip }, async () => {
  const { page } = await openView('/view?layout=tables', /\/api\/rank\/board\?/);
  await page.waitForFunction(() => document.querySelector('[data-id="ren"] .sb-text') && document.querySelector('[data-id="model"] .rb-msg').textContent !== '読み込み中…', null, WAIT);
  const draws = () => page.$$eval('.widget[data-draws]', (ws) => Object.fromEntries(ws.map((w) => [w.dataset.id, Number(w.dataset.draws)])));
  const first = await draws();
  const ver = await page.evaluate(async () => { window.live = await import('/ui/live-source.js'); return window.live.machine(1).ver; });
  // Loading the same day again sends the whole machine anew.
  assert.equal((await core.post('/api/load?m=1&name=day-1000')).status, 200);
  await page.waitForFunction((v) => window.live.machine(1).ver > v, ver, WAIT);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await draws(), first);
  assert.deepEqual(Object.keys(first).sort(), ['hist', 'hist2', 'model', 'pay', 'ren', 'slump', 'tenjo']);
  await page.close();
});

const BOARD = {
  items: [
    { rank: 1, name: '<img src=x onerror="window.__pwned=1">', pref: '東京都', team: 'T', value: 2500 },
    { rank: 2, name: 'ふたり目', pref: '大阪府', team: '', value: -120 },
    { rank: 3, name: 'さんにん目', pref: '北海道', team: '', value: 0 },
  ],
  me: { rank: 17, name: 'わたし', pref: '沖縄県', value: -800 },
  model: null,
  updated: '12:34',
};

test('the ranking board shows the server board as text, its own row and no more fetches than one a minute', { skip }, async () => {
  await rankd.mode({ endpoint: 'GET /api/v1/ranking', status: 200, body: JSON.stringify(BOARD) });
  await saveLayout('board', [
    { id: 'board', type: 'rankboard', x: 0, y: 0, w: 560, h: 360, p: { rows: 5, showUpdated: true } },
    { id: 'model', type: 'rankboard', x: 0, y: 370, w: 560, h: 160, p: { scope: 'mymodel', rows: 3 } },
    { id: 'games', type: 'value', x: 600, y: 0, w: 200, h: 60, p: { field: 'games' } },
  ], 820, 540);
  const { page, trouble } = await openView('/view?layout=board', /\/api\/rank\/board\?.*scope=mymodel/, { width: 820, height: 540 });
  await page.waitForFunction(() => document.querySelectorAll('[data-id="board"] tbody tr').length === 4, null, WAIT);
  const rows = await page.$$eval('[data-id="board"] tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows, [
    ['1', '<img src=x onerror="window.__pwned=1">', '東京都', '+2,500枚'], ['2', 'ふたり目', '大阪府', '-120枚'],
    ['3', 'さんにん目', '北海道', '0枚'], ['17', 'わたし', '沖縄県', '-800枚'],
  ]);
  assert.equal(await page.evaluate(() => window.__pwned === undefined && document.querySelectorAll('[data-id="board"] img').length), 0);
  assert.equal(await page.textContent('[data-id="board"] .rb-title'), '今日の全国ランキング\u3000差枚');
  assert.equal(await page.textContent('[data-id="board"] .rb-updated'), '12:34 更新');
  const own = await page.$eval('[data-id="board"] tr.rb-sep td', (td) => [getComputedStyle(td).borderTopStyle, getComputedStyle(td).borderTopWidth, getComputedStyle(td.parentElement).backgroundColor]);
  assert.deepEqual(own, ['dashed', '2px', 'rgba(255, 210, 58, 0.28)']);
  const top = await page.$$eval('[data-id="board"] td.rb-rank', (t) => t.slice(0, 3).map((e) => getComputedStyle(e).color));
  assert.deepEqual(top, ['rgb(255, 215, 0)', 'rgb(208, 214, 222)', 'rgb(227, 161, 96)']);
  // The model board's machine has no ranking model: the core answers 400 "nomodel".
  await page.waitForFunction(() => document.querySelector('[data-id="model"] .rb-msg').textContent === '機種別ランキングの機種が未設定です', null, WAIT);
  await keep(page, 'board', 'rankboard');
  await keep(page, 'model', 'rankboard-nomodel');
  // One fetch per board; a reload of the day sends data, which draws neither board again.
  const draws = () => page.$$eval('[data-id="board"], [data-id="model"]', (ws) => ws.map((w) => Number(w.dataset.draws)));
  const before = await draws();
  const ver = await page.evaluate(async () => { window.live = await import('/ui/live-source.js'); return window.live.machine(1).ver; });
  assert.equal((await core.post('/api/load?m=1&name=day-1000')).status, 200);
  await page.waitForFunction((v) => window.live.machine(1).ver > v, ver, WAIT);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await draws(), before);
  assert.deepEqual(before, [2, 2], 'drawn loading, then with the answer');
  const boards = await page.evaluate(async () => [...(await import('/ui/widget-rankboard.js')).RBOARD.values()].map((e) => e.fetches));
  assert.deepEqual(boards, [1, 1]);
  const asked = (await rankd.log()).filter((r) => r.path === '/api/v1/ranking');
  assert.equal(asked.length, 1, 'the core asked the server once');
  assert.deepEqual(trouble, []);
  await page.close();
});

test('the ranking board says when the server fails and when nobody is on the board yet', { skip }, async () => {
  const cases = [
    // metric, server answer, message
    ['games', { status: 502, body: '{"error":"down"}' }, 'ランキングを取得できません'],
    ['bonus', { status: 200, body: JSON.stringify({ items: [], me: null, model: null, updated: '1' }) }, 'まだ参加者がいません'],
  ];
  for (const [metric, answer, message] of cases) {
    await rankd.mode({ endpoint: 'GET /api/v1/ranking', ...answer });
    await saveLayout('board-' + metric, [{ id: 'b', type: 'rankboard', x: 0, y: 0, w: 400, h: 240, p: { metric } }], 400, 240);
    const { page, trouble } = await openView('/view?layout=board-' + metric, answer.status === 200 ? /^$/ : /\/api\/rank\/board\?/, { width: 400, height: 240 });
    await page.waitForFunction((m) => document.querySelector('[data-id="b"] .rb-msg').textContent === m, message, WAIT);
    assert.equal(await page.$eval('[data-id="b"] table', (t) => getComputedStyle(t).display), 'none', metric);
    await keep(page, 'b', 'rankboard-' + metric);
    assert.deepEqual(trouble, []);
    await page.close();
  }
});

test('team boards show each group with its member count and no prefecture column', { skip }, async () => {
  await rankd.mode({
    endpoint: 'GET /api/v1/ranking', status: 200,
    body: JSON.stringify({ items: [{ rank: 1, name: 'チーム<b>赤</b>', value: 5000, members: 4 }, { rank: 2, name: '青', value: -30, members: 1 }], me: null, updated: '' }),
  });
  await saveLayout('teams', [{ id: 't', type: 'rankboard', x: 0, y: 0, w: 420, h: 220, p: { scope: 'team', showTeam: true, rows: 4 } }], 420, 220);
  const { page, trouble } = await openView('/view?layout=teams', /^$/, { width: 420, height: 220 });
  await page.waitForFunction(() => document.querySelectorAll('[data-id="t"] tbody tr').length === 2, null, WAIT);
  const seen = await page.$eval('[data-id="t"]', (e) => ({
    head: [...e.querySelectorAll('th')].map((t) => t.textContent),
    rows: [...e.querySelectorAll('tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    small: [...e.querySelectorAll('.rb-members')].map((s) => parseFloat(getComputedStyle(s).fontSize) < parseFloat(getComputedStyle(s.parentElement).fontSize)),
    title: e.querySelector('.rb-title').textContent,
  }));
  assert.deepEqual(seen, {
    head: ['順位', 'チーム', '差枚'], rows: [['1', 'チーム<b>赤</b>（4人）', '+5,000枚'], ['2', '青（1人）', '-30枚']],
    small: [true, true], title: '今日のチーム対抗ランキング\u3000差枚',
  });
  await keep(page, 't', 'rankboard-team');
  assert.deepEqual(trouble, []);
  await page.close();
});

test('a layout of all fifteen types draws on the day; markup and url() colours in it stay inert', { skip }, async () => {
  const X = '<img src=x onerror="window.__pwned=1">';
  const BAD = 'url(http://203.0.113.9/x.png)';
  const widgets = [
    { id: 'value', type: 'value', x: 0, y: 0, w: 200, h: 60, p: { field: 'games' } },
    { id: 'label', type: 'label', x: 210, y: 0, w: 300, h: 60, p: {} },
    { id: 'status', type: 'status', x: 520, y: 0, w: 200, h: 60, p: { normalText: '通常' } },
    { id: 'graph', type: 'graph', x: 730, y: 0, w: 300, h: 200, p: {} },
    { id: 'meter', type: 'meter', x: 1040, y: 0, w: 230, h: 200, p: {} },
    { id: 'history', type: 'history', x: 0, y: 70, w: 720, h: 250, p: { colWidths: 'a,-1,' + BAD, headerBg: BAD } },
    { id: 'payout', type: 'payout', x: 730, y: 210, w: 300, h: 300, p: { rows: '1-8,BB,RB', cellBg: BAD } },
    { id: 'machinebox', type: 'machinebox', x: 1040, y: 210, w: 230, h: 90, p: {} },
    { id: 'gcd', type: 'gcd', x: 1040, y: 310, w: 230, h: 110, p: { showIn: 'always' } },
    { id: 'tenjo', type: 'tenjo', x: 0, y: 330, w: 240, h: 110, p: { tenjo: 800, tag: X, tagBg: BAD } },
    { id: 'slumpinfo', type: 'slumpinfo', x: 250, y: 330, w: 240, h: 150, p: { hamariLabel: X, unit: X } },
    { id: 'rendiff', type: 'rendiff', x: 500, y: 330, w: 220, h: 110, p: { title: X } },
    { id: 'rankboard', type: 'rankboard', x: 0, y: 490, w: 720, h: 220, p: { scope: 'mymodel', title: X } },
    { id: 'image', type: 'image', x: 730, y: 520, w: 150, h: 150, p: {} },
    { id: 'box', type: 'box', x: 890, y: 520, w: 150, h: 150, p: {} },
  ];
  await saveLayout('fifteen', widgets);
  const { page, trouble } = await openView('/view?layout=fifteen', /\/api\/rank\/board\?.*scope=mymodel/);
  await page.waitForFunction(() => document.querySelector('[data-id="rankboard"] .rb-msg').textContent === '機種別ランキングの機種が未設定です', null, WAIT);
  // The graph and the table widgets count their draws; all seven of them have drawn.
  await page.waitForFunction(() => document.querySelectorAll('.widget[data-draws]').length === 7, null, WAIT);
  const seen = await page.evaluate(() => ({
    types: [...document.querySelectorAll('.widget')].map((w) => w.className.replace('widget ', '').split(' ')[0]),
    drawn: [...document.querySelectorAll('.widget[data-draws]')].map((w) => w.dataset.id).sort(),
    pwned: window.__pwned === undefined ? 0 : 1,
    images: [...document.querySelectorAll('img')].map((i) => i.getAttribute('src')).filter((s) => s !== null),
    texts: ['tenjo .sb-tag', 'slumpinfo .sb-label', 'slumpinfo .sb-unit', 'rendiff .sb-title', 'rankboard .rb-title']
      .map((s) => {
        const e = document.querySelector(`[data-id="${s.split(' ')[0]}"] ${s.split(' ')[1]}`);
        return e ? e.textContent : 'missing ' + s;
      }),
    styles: [...document.querySelectorAll('.widget, .widget *')].map((e) => e.getAttribute('style') || '').join(' '),
  }));
  assert.equal(seen.types.length, 15);
  assert.deepEqual(seen.drawn, ['graph', 'history', 'payout', 'rankboard', 'rendiff', 'slumpinfo', 'tenjo']);
  assert.equal(seen.pwned, 0);
  assert.deepEqual(seen.images, ['/medals.svg']);
  assert.deepEqual(seen.texts.slice(0, 4), [X, X, X, X + ' ' + (await page.$eval('[data-id="rendiff"] .sb-title', (e) => e.textContent.split(' ').pop()))]);
  assert.equal(seen.texts[4], X);
  assert.doesNotMatch(seen.styles, /url\(/);
  await page.screenshot({ path: ARTIFACTS + 'view-fifteen.png' });
  assert.deepEqual(trouble, []);
  await page.close();
});
