// The page toolkit UI in the browser, on the console page of the real core: the dialog and its
// buttons, confirm and prompt, toasts, beeps, copying with and without the clipboard interface,
// and document values set through the CSSOM (colours that cannot fetch, fonts that survive).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';

const skip = notBuilt || noBrowser;
let core;
let browser;
let context;
let page;
before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launch();
  context = await newContext(browser);
  page = await newPage(context);
  await page.goto(core.url('/'));
  await page.evaluate(async () => {
    window.UI = (await import('/ui/toolkit.js')).UI;
    window.dom = await import('/ui/dom.js');
  });
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
});

const dialogText = () => page.evaluate(() => {
  const back = document.querySelector('.ui-back');
  return back && !back.hidden ? back.textContent : null;
});

test('the dialog takes a node, runs its buttons and closes once', { skip }, async () => {
  assert.match(await page.evaluate(() => {
    try {
      UI.open('x', '<b>markup</b>');
      return 'opened';
    } catch (e) {
      return e.name;
    }
  }), /TypeError/, 'markup is refused');

  await page.evaluate(() => {
    window.log = [];
    const body = document.createElement('div');
    const input = document.createElement('input');
    body.append(document.createTextNode('<b>本文</b>'), input);
    let tries = 0;
    UI.open('<i>題名</i>', body, [
      { label: '保存', style: 'primary', fn: (b) => { window.log.push('save:' + (b === body)); return ++tries > 1; } },
      { label: '失敗', style: 'danger', fn: () => { throw new Error('保存できません'); } },
    ], { onClose: () => window.log.push('closed') });
  });
  assert.equal(await dialogText(), '<i>題名</i>✕<b>本文</b>保存失敗', 'texts are text, never markup');
  await page.waitForFunction(() => document.activeElement && document.activeElement.tagName === 'INPUT');
  await shot(page, 'toolkit-dialog');

  await page.click('.ui-btns button.danger');
  await page.waitForFunction(() => [...document.querySelectorAll('.ui-toast.err')].some((t) => t.textContent === '保存できません'));
  assert.equal(await page.evaluate(() => UI.isOpen()), true, 'an error keeps the dialog');
  await page.click('.ui-btns button.primary'); // returns false: stays
  assert.equal(await page.evaluate(() => UI.isOpen()), true);
  await page.click('.ui-btns button.primary');
  await page.waitForFunction(() => !UI.isOpen());
  assert.deepEqual(await page.evaluate(() => window.log), ['save:true', 'save:true', 'closed']);
  await page.evaluate(() => UI.close());
  assert.deepEqual(await page.evaluate(() => window.log), ['save:true', 'save:true', 'closed'], 'onClose runs once');
});

test('the backdrop closes the dialog unless it is sticky; Escape closes it', { skip }, async () => {
  for (const sticky of [false, true]) {
    await page.evaluate((s) => UI.open('t', document.createElement('p'), [], { sticky: s }), sticky);
    await page.mouse.click(5, 5);
    assert.equal(await page.evaluate(() => UI.isOpen()), sticky, `sticky ${sticky}`);
  }
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !UI.isOpen());
});

test('confirm and prompt resolve the answer; closing counts as no answer', { skip }, async () => {
  const cases = [
    { ask: () => UI.confirm('終了', 'ソフト本体を終了します。', '終了する'), act: (p) => p.click('.ui-btns button.primary'), want: true },
    { ask: () => UI.confirm('終了', '本文'), act: (p) => p.click('.ui-btns button:not(.primary)'), want: false },
    { ask: () => UI.confirm('終了', '本文'), act: (p) => p.keyboard.press('Escape'), want: false },
    { ask: () => UI.prompt('名前', '集計データ名', '初期値'), act: async (p) => { await p.fill('.ui-field', '新しい名前'); await p.press('.ui-field', 'Enter'); }, want: '新しい名前' },
    { ask: () => UI.prompt('名前', '集計データ名', 'x'), act: (p) => p.click('.ui-btns button.primary'), want: 'x' },
    { ask: () => UI.prompt('名前', '集計データ名'), act: (p) => p.click('.ui-x'), want: null },
  ];
  for (const c of cases) {
    await page.evaluate((src) => { window.answer = undefined; (0, eval)(src)().then((a) => { window.answer = a; }); }, String(c.ask)); // eslint-disable-line no-eval
    await page.waitForFunction(() => UI.isOpen());
    await c.act(page);
    await page.waitForFunction(() => window.answer !== undefined);
    assert.deepEqual(await page.evaluate(() => window.answer), c.want, String(c.ask));
  }
  assert.equal(await page.evaluate(() => document.querySelector('.ui-btns button')), null, 'the buttons are gone with the dialog');
});

test('a toast shows its text and goes after its duration', { skip }, async () => {
  await page.evaluate(() => UI.toast('<b>BIG</b> 当選', 'big', 300));
  const t = page.locator('.ui-toast.big', { hasText: '<b>BIG</b> 当選' });
  await t.waitFor();
  await t.waitFor({ state: 'detached' });
});

test('a burst of toasts keeps the five newest in view', { skip }, async () => {
  const shown = await page.evaluate(() => {
    for (let i = 1; i <= 8; i++) UI.toast('通知' + i, i % 2 ? 'big' : 'reg', 5000);
    const texts = [...document.querySelectorAll('.ui-toast')].map((t) => t.textContent);
    document.querySelectorAll('.ui-toast').forEach((t) => t.remove());
    return texts;
  });
  assert.deepEqual(shown, ['通知4', '通知5', '通知6', '通知7', '通知8']);
});

test('copyText copies through the clipboard, and through the copy command when it refuses or is missing', { skip }, async () => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: core.url('') });
  assert.equal(await page.evaluate(() => UI.copyText('台1 http://127.0.0.1/view')), true);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '台1 http://127.0.0.1/view');

  const ways = [
    ['writeText rejects', () => { navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError')); }],
    ['no clipboard interface', () => { Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true }); }],
  ];
  for (const [name, setup] of ways) {
    const got = await page.evaluate(async (src) => {
      (0, eval)(src)(); // eslint-disable-line no-eval
      let copied = null;
      const onCopy = () => { copied = String(document.getSelection()); };
      document.addEventListener('copy', onCopy);
      const ok = await UI.copyText('コピー: ' + location.origin);
      document.removeEventListener('copy', onCopy);
      return { ok, copied, left: document.querySelectorAll('textarea').length };
    }, String(setup));
    assert.deepEqual(got, { ok: true, copied: 'コピー: ' + core.url(''), left: 0 }, name);
  }
});

test('beeps play the tones of their kind and stay silent at volume 0', { skip }, async () => {
  assert.deepEqual(await page.evaluate(() => [UI.beep('big'), UI.beep('reg', 0.5), UI.beep('other'), UI.beep('big', 0)]), [5, 3, 1, 0]);
});

test('document colours go through colour properties: a url() fetches nothing', { skip }, async () => {
  const fetched = [];
  const onRequest = (r) => fetched.push(r.url());
  page.on('request', onRequest);
  const got = await page.evaluate(async () => {
    const d = document.createElement('div');
    document.body.append(d);
    dom.setColor(d, 'backgroundColor', 'url(/medals.svg)');
    dom.setColor(d, 'borderColor', 'red url(/icons/bell.svg)');
    const refused = [d.style.backgroundColor, d.style.borderColor];
    dom.setColor(d, 'backgroundColor', '#00ff00');
    dom.setColor(d, 'color', 'rgba(0, 0, 0, 0.5)');
    let shorthand = 'accepted';
    try {
      dom.setColor(d, 'background', '#fff');
    } catch (e) {
      shorthand = e.name;
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const bg = getComputedStyle(d).backgroundColor;
    d.remove();
    return { refused, bg, color: d.style.color, shorthand };
  });
  // A fetch of the picture would have been issued by the style recalculation already awaited.
  await page.evaluate(() => fetch('/fonts/OFL.txt', { method: 'HEAD' }));
  page.off('request', onRequest);
  assert.deepEqual(got, { refused: ['', ''], bg: 'rgb(0, 255, 0)', color: 'rgba(0, 0, 0, 0.5)', shorthand: 'TypeError' });
  assert.deepEqual(fetched.filter((u) => /medals|bell/.test(u)), []);
});

test('font families that start with a digit or hold "+" survive the style setter', { skip }, async () => {
  const got = await page.evaluate(() => {
    const d = document.createElement('div');
    const out = [];
    for (const v of ['851Gkktt, M+ 1p, sans-serif', '"Noto Sans CJK JP", 1001, monospace', 'DSEG7', '']) {
      dom.setFont(d, v);
      out.push(d.style.fontFamily);
    }
    return out;
  });
  assert.deepEqual(got, ['"851Gkktt", "M+ 1p", sans-serif', '"Noto Sans CJK JP", "1001", monospace', '"DSEG7 Classic", monospace', 'sans-serif']);
});

test('Japanese text is measured with the installed Noto CJK font', { skip }, async () => {
  const got = await page.evaluate(() => {
    const c = document.createElement('canvas').getContext('2d');
    const width = (font, text) => {
      c.font = font;
      return c.measureText(text).width;
    };
    return {
      // Latin letters differ from the fallback face only when the named face is really there.
      latinNoto: width('20px "Noto Sans CJK JP", monospace', 'abcdefghij'),
      latinMono: width('20px monospace', 'abcdefghij'),
      kanji: width('20px "Noto Sans CJK JP", monospace', '集計データ名'),
    };
  });
  assert.notEqual(got.latinNoto, got.latinMono, 'the Noto CJK face is installed (scripts/setup)');
  assert.ok(Math.abs(got.kanji - 120) < 2, `six full-width glyphs are six em wide: ${got.kanji}`);
});
