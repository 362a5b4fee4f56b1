// The history page against the real core: three saved tallies of September 2026 imported at the
// first start make the month; the calendar shows each day's difference (coloured by its sign),
// games and BIG/REG, the month total adds them up, and a session loaded from the page into
// machine 2 is taken back by the notice's undo; at 1280×720 and 1920×1080 every head and cell of
// the lifetime tables lies inside its card. Nothing counts: no demo, no board.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };

const tally = (saved, games, big, reg, inn, out) => JSON.stringify({
  app: 'RXQ7Counter', saved,
  settings: { name: '島', machineName: 'ジャグラー', makerName: '北電子' },
  state: { games, bigCount: big, regCount: reg, in: inn, out, payouts: [games - 100, 0, 60, 0, 0, 0, 0, 0, 40] },
});

let core;
let browser;
let page;

before(async () => {
  if (skip) return;
  core = await startCore({
    files: {
      'saves/三日.json': tally('2026-09-03 21:15:00', 400, 1, 2, 1200, 1000),
      'saves/五日_朝.json': tally('2026-09-05 11:00:00', 300, 2, 0, 900, 1100),
      'saves/五日_夜.json': tally('2026-09-05 22:00:00', 600, 3, 1, 1800, 2200),
    },
  });
  browser = await launch();
  page = await newPage(await newContext(browser));
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(core.url('/history?month=2026-09'));
  await page.waitForFunction(() => document.body.dataset.ready === '1' && document.body.dataset.month === '2026-09', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
});

const cell = (date) => page.locator(`td.day[data-date="${date}"]`);

test('the calendar shows each played day and the month total adds them up', { skip }, async () => {
  assert.equal(await page.locator('td.day[data-date]').count(), 30);
  assert.equal(await page.locator('td.day.played').count(), 2);
  const cases = [
    { date: '2026-09-03', diff: '-200', cls: 'minus', games: '400G', bonus: 'B1 R2' },
    { date: '2026-09-05', diff: '+600', cls: 'plus', games: '900G', bonus: 'B5 R1' },
  ];
  for (const c of cases) {
    assert.equal(await cell(c.date).locator('.diff').textContent(), c.diff, c.date);
    assert.match(await cell(c.date).locator('.diff').getAttribute('class'), new RegExp(c.cls));
    assert.equal(await cell(c.date).locator('.games').textContent(), c.games, c.date);
    assert.equal(await cell(c.date).locator('.bonus').textContent(), c.bonus, c.date);
  }
  const total = (k) => page.locator(`#totals dd[data-total="${k}"]`).textContent();
  assert.equal(await total('差枚'), '+400');
  assert.equal(await total('ゲーム数'), '1,300');
  assert.equal(await total('稼働'), '3回');
  assert.equal(await page.locator('#chart-month').getAttribute('data-last'), '400');
  assert.equal(await page.locator('#model-rows tr th.name').textContent(), '北電子 ジャグラー');
  assert.equal(await page.locator('#class-heads th').last().textContent(), '16枚以上');
  assert.deepEqual(await page.locator('#class-rows tr').first().locator('td').allTextContents(),
    ['—', '1/7.2', '—', '—', '—', '—', '—', '1/10.8', '—', '—', '—', '—', '—', '—', '—', '—']);
  assert.match(await page.locator('#csv').getAttribute('href'), /from=2026-09-01&to=2026-09-30/);
  await cell('2026-09-05').click();
  assert.equal(await page.locator('#day-sessions li.session').count(), 2);
  for (const [width, height] of [[1280, 720], [1920, 1080]]) {
    await page.setViewportSize({ width, height });
    assert.deepEqual(await overflowing(), [], `${width}×${height}`);
    await shot(page, 'history-' + width);
  }
  await page.setViewportSize({ width: 1280, height: 720 });
});

// Heads and cells of the lifetime tables that reach past their card, a table that scrolls
// sideways, calendar texts wider than their day and parts of a session's line broken in two.
const overflowing = () => page.evaluate(() => {
  const out = [];
  const card = document.getElementById('models-box').getBoundingClientRect();
  for (const c of document.querySelectorAll('#models-box th, #models-box td')) {
    const r = c.getBoundingClientRect();
    if (r.left < card.left || r.right > card.right) out.push(`${c.textContent}: ${r.left}…${r.right} outside ${card.left}…${card.right}`);
  }
  for (const s of document.querySelectorAll('#models-box .models-scroll')) {
    if (s.scrollWidth > s.clientWidth) out.push(`a table scrolls sideways: ${s.scrollWidth} > ${s.clientWidth}`);
  }
  for (const d of document.querySelectorAll('td.day > div')) {
    if (d.scrollWidth > d.clientWidth) out.push(`${d.textContent} is wider than its day`);
  }
  for (const p of document.querySelectorAll('#day-sessions .summary .part')) {
    if (p.getClientRects().length > 1) out.push(`${p.textContent} is broken over two lines`);
  }
  return out;
});

test('a session loaded from the page into a machine is taken back by the undo', { skip }, async () => {
  await cell('2026-09-05').click();
  const evening = page.locator('#day-sessions li.session', { hasText: '600G' });
  await evening.locator('select.machine').selectOption('2');
  await evening.locator('button.load').click();
  const notice = page.locator('.ui-toast', { hasText: '2台目に読み込みました' });
  await notice.waitFor(WAIT);
  assert.equal((await (await core.get('/api/state?m=2')).json()).stats.games, 600);
  await notice.locator('button').click();
  await page.locator('.ui-toast', { hasText: '元に戻しました' }).waitFor(WAIT);
  assert.equal((await (await core.get('/api/state?m=2')).json()).stats.games, 0);
});

test('deleting asks first with the session summary behind a destructive button', { skip }, async () => {
  await cell('2026-09-03').click();
  await page.locator('#day-sessions li.session button.delete').click();
  const dlg = page.locator('.ui-back:not([hidden]) .ui-dlg');
  assert.match(await dlg.textContent(), /2026-09-03.*400G　BIG 1　REG 2　差枚 -200/);
  await dlg.locator('.ui-btns button.danger', { hasText: '削除する' }).click();
  await page.waitForFunction(() => document.querySelectorAll('td.day.played').length === 1, null, WAIT);
  assert.equal(await page.locator('#totals dd[data-total="差枚"]').textContent(), '+600');
});
