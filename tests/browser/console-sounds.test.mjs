// The console's sounds in Chromium with an audio stand-in (audio-stand-in.mjs): a scripted day
// on the board emulator plays what each row of settings asks for and nothing else; a sound picked
// in the sound dialog replaces the BIG beep and a file above 30 MB is refused; after a reload
// nothing already reached is played again, and the music waits for a press on the page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';

import { notBuilt, startCore } from '../pages/core.mjs';
import { AUDIO_STAND_IN, audioCount, audioLog, words } from './audio-stand-in.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';
import { noEmu, startBoard } from './board-emu.mjs';

const skip = notBuilt || noBrowser || noEmu;
const WAIT = { timeout: 20000 };

// A short silent WAV file, so the audio elements load real data.
function wav(ms = 200) {
  const n = Math.round(8 * ms);
  const b = Buffer.alloc(44 + n, 128);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + n, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(8000, 24);
  b.writeUInt32LE(8000, 28);
  b.writeUInt16LE(1, 32);
  b.writeUInt16LE(8, 34);
  b.write('data', 36);
  b.writeUInt32LE(n, 40);
  return b;
}

// The probe layout: one label with the counts the day moves.
const PROBE = {
  version: 1, name: 'probe', width: 800, height: 200, bg: '#102030', machine: 1,
  widgets: [{ id: 'probe', type: 'label', x: 10, y: 10, w: 780, h: 80, p: { text: 'G{games} P{pay8} B{bigCount}' } }],
};

const OPENING = 'beep:523,659,784,1047';
const ENDING = 'beep:1047,784,659,523';
const BIG = 'beep:880,1175,1568,1175,1568';
const MARK = 'beep:990';

let dir;
let emu;
let core;
let browser;
let page;

// The board: cumulative counters written as "$CNT," lines through the emulator.
const board = { seq: 0, in: 100, out: 50, big: 0, bigOn: 0 };
const send = () => {
  board.seq++;
  emu.stdin.write(`send $CNT,${board.seq},${board.in},${board.out},0,${board.big},0,${board.bigOn},1,0,0\n`);
};
const probe = () => page.textContent('[data-id="probe"]');
async function waitProbe(text) {
  try {
    await page.waitForFunction((t) => {
      const e = document.querySelector('[data-id="probe"]');
      return !!e && e.textContent.trim() === t;
    }, text, WAIT);
  } catch (e) {
    throw new Error(`the console shows "${(await probe()).trim()}", not "${text}"`);
  }
}

// One step of the scripted day, waiting until the console shows its result.
async function step(name) {
  const [g, p, b] = /G(\d+) P(\d+) B(\d+)/.exec((await probe()).trim()).slice(1).map(Number);
  if (name === 'game') {
    board.in += 3;
    send();
    await waitProbe(`G${g + 1} P${p} B${b}`);
  } else if (name === 'pay8') {
    board.out += 8;
    send();
    // The payout waits in the open game until the next game closes it: nothing to see yet.
  } else if (name === 'bulk') {
    board.in += 297; // more than 60 medals at once: 99 games without game detection
    send();
    await waitProbe(`G${g + 99} P${p + 1} B${b}`);
  } else if (name === 'bigOn') {
    board.in += 3;
    board.big++;
    board.bigOn = 1;
    send();
    await waitProbe(`G${g} P${p} B${b + 1}`); // the bonus starts first: a bonus game
  } else if (name === 'bigOff') {
    board.bigOn = 0;
    send();
    board.in += 3;
    send();
    await waitProbe(`G${g + 1} P${p} B${b}`);
  } else if (name === 'stop') {
    await core.post('/api/cmd', { m: 1, cmd: 'stop' });
    await page.waitForFunction(() => document.getElementById('count-word').textContent === '集計開始', null, WAIT);
  }
}

// Plays the marker beep through the sound module's own queue: every sound asked for before it
// has been played once it is recorded.
async function mark() {
  const n = await audioCount(page);
  await page.evaluate(async () => (await import('/ui/console-sound.js')).SND.alarm(1, 'mark'));
  await page.waitForFunction((from) => window.__audio.log.slice(from).some((e) => e.kind === 'tone' && e.freq === 990), n, WAIT);
}

// A new count with the given sound settings, counting.
async function newDay(settings) {
  await core.post('/api/settings?m=1', {
    alarmBonus: false, alarmCountdown: false, openFirst: false, openEvery: false, openEveryG: 100, endOnStop: false,
    endAfter: false, seDir: '', seG: false, seGN: 100, seRen: false, seRenN: 5, seMin: false, seMinN: 30, ...settings,
  });
  await core.post('/api/cmd', { m: 1, cmd: 'reset' });
  await core.post('/api/cmd', { m: 1, cmd: 'start' });
  await waitProbe('G0 P0 B0');
  await page.waitForFunction(() => document.getElementById('count-word').textContent === '集計停止', null, WAIT);
}

before(async () => {
  if (skip) return;
  const board = await startBoard('kvr-console-sounds-');
  ({ dir, emu } = board);
  const { link } = board;
  core = await startCore({
    files: {
      // A folder that has counted before: no first-start welcome under the press below.
      'config.json': JSON.stringify({ machineCount: 1, consoleLayout: 'probe', counted: true, conns: [{ port: link, auto: true }] }),
      'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
      'SE/a.wav': wav(), 'SE/jingle/b.wav': wav(),
      'BGM/one.wav': wav(), 'BGM/two.wav': wav(),
    },
  });
  assert.equal((await core.post('/api/layout?name=probe', PROBE)).status, 200);
  browser = await launch();
  const context = await newContext(browser);
  await context.addInitScript({ content: AUDIO_STAND_IN });
  page = await newPage(context);
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'probe', null, WAIT);
  send();
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === '受信中', null, WAIT);
  await page.mouse.click(400, 400); // a press: the browser lets the page make sound
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
  if (emu) emu.kill('SIGKILL');
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const DAY = ['game', 'pay8', 'bulk', 'bigOn', 'bigOff', 'stop'];

test('a scripted day plays what the settings ask for, and nothing else', { skip }, async () => {
  const rows = [
    {
      name: 'everything off',
      settings: {},
      want: [],
    },
    {
      name: 'first game, every 100 games, bonus alarm, stop, effect sound every 100 games from a folder',
      settings: { alarmBonus: true, openFirst: true, openEvery: true, openEveryG: 100, endOnStop: true, seG: true, seGN: 100, seDir: 'jingle' },
      want: [OPENING, OPENING, 'play:/se/jingle/b.wav', BIG, ENDING],
    },
    {
      name: 'every 50 games crossed twice in one message plays once; a chain step in a bonus plays an effect sound',
      settings: { alarmBonus: true, openEvery: true, openEveryG: 50, seRen: true, seRenN: 1, seDir: '/' },
      want: [OPENING, 'play:/se/a.wav', BIG],
    },
  ];
  for (const row of rows) {
    await newDay(row.settings);
    const from = await audioCount(page);
    for (const s of DAY) await step(s);
    await mark();
    const got = words(await audioLog(page, from)).filter((w) => w !== MARK);
    assert.deepEqual([...got].sort(), [...row.want].sort(), row.name);
  }
});

// Opens the settings dialog, whose alarm section holds the sound rows.
async function openSounds() {
  await page.locator('.menu-title', { hasText: '動作設定' }).click();
  await page.locator('.menu-item', { hasText: '集計の設定…' }).click();
  const d = page.locator('.ui-back:not([hidden]) .ui-dlg');
  await d.locator('.snd-count', { hasText: '個' }).waitFor(WAIT);
  return d;
}

test('a BIG sound picked in the settings dialog replaces the beep; a file above 30 MB is refused', { skip }, async () => {
  await newDay({ alarmBonus: true });
  const d = await openSounds();
  assert.equal(await d.locator('.snd-count').textContent(), '2個');
  const big = d.locator('[data-sound="big"]');
  assert.equal(await big.locator('.snd-name').textContent(), '標準の音');
  let from = await audioCount(page);
  // The file chooser of "音を選ぶ…"; a 31 MB file is made in the page (quicker than sending one
  // through the driver).
  const chooser = async () => {
    const [fc] = await Promise.all([page.waitForEvent('filechooser'), big.locator('button', { hasText: '音を選ぶ…' }).click()]);
    assert.equal(await fc.element().getAttribute('accept'), '.mp3,.wav,.ogg,.m4a,audio/*');
    return fc;
  };
  await (await chooser()).element().evaluate((input) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(31 * 1048576)], 'huge.wav', { type: 'audio/wav' }));
    input.files = dt.files;
    input.dispatchEvent(new Event('change'));
  });
  await page.locator('.ui-toast.err', { hasText: '30MB以下の音声ファイルを選んでください' }).waitFor(WAIT);
  assert.equal(await big.locator('.snd-name').textContent(), '標準の音');
  await (await chooser()).setFiles({ name: 'fanfare.wav', mimeType: 'audio/wav', buffer: wav() });
  await big.locator('.snd-name', { hasText: 'fanfare.wav' }).waitFor(WAIT);
  assert.equal(await big.locator('.snd-name').textContent(), 'fanfare.wav');
  await page.waitForFunction((n) => window.__audio.log.slice(n).some((e) => e.kind === 'play'), from, WAIT);
  assert.deepEqual(words(await audioLog(page, from)), ['play:blob'], 'a picked file plays once');
  // The test button of a sound without a file plays its beep.
  from = await audioCount(page);
  await d.locator('[data-sound="opening"] button', { hasText: '▶' }).click();
  assert.deepEqual(words(await audioLog(page, from)), [OPENING]);
  await d.locator('select[data-key="seDir"]').selectOption('jingle');
  assert.equal(await d.locator('.snd-count').textContent(), '1個');
  await shot(page, 'console-sound-dialog');
  await d.locator('button', { hasText: '保存' }).click();
  await page.locator('.ui-toast', { hasText: '設定を保存しました' }).waitFor(WAIT);
  const state = await (await core.get('/api/state?m=1')).json();
  assert.equal(state.settings.seDir, 'jingle', 'the folder is stored in the machine\'s settings');
  assert.equal(state.settings.alarmBonus, true, 'and nothing else changed');

  from = await audioCount(page);
  await step('bigOn');
  await mark();
  assert.deepEqual(words(await audioLog(page, from)).filter((w) => w !== MARK), ['play:blob']);
  await step('bigOff');

  // A payout class's cell offers no stop and no volume, reads "なし", and its test stays silent.
  const cell = await page.evaluate(async () => {
    const { buildPayoutSoundCell } = await import('/ui/console-sound-rows.js');
    const td = document.createElement('td');
    document.body.append(td);
    const part = buildPayoutSoundCell(td, 8, { m: 1 });
    const n = window.__audio.log.length;
    td.querySelector('button[title="試しに鳴らす"]').click();
    const out = { buttons: [...td.querySelectorAll('button')].map((b) => b.textContent), name: td.querySelector('.snd-name').textContent,
      sliders: td.querySelectorAll('input[type=range]').length, played: window.__audio.log.length - n, commit: typeof part.commit };
    td.remove();
    return out;
  });
  assert.deepEqual(cell, { buttons: ['音を選ぶ…', '▶', '×'], name: 'なし', sliders: 0, played: 0, commit: 'function' });

  // Cleared with "×" and saved: the BIG alarm beeps again.
  const again = await openSounds();
  assert.equal(await again.locator('[data-sound="big"] .snd-name').textContent(), 'fanfare.wav');
  await again.locator('[data-sound="big"] button', { hasText: '×' }).click();
  await again.locator('button', { hasText: '保存' }).click();
  await page.locator('.ui-back[hidden]').waitFor({ state: 'attached', ...WAIT });
  from = await audioCount(page);
  await step('bigOn');
  await mark();
  assert.deepEqual(words(await audioLog(page, from)).filter((w) => w !== MARK), [BIG]);
  await step('bigOff');
});

test('after a reload nothing already reached plays again, and the music waits for a press', { skip }, async () => {
  await newDay({ openFirst: true, openEvery: true, openEveryG: 100, seG: true, seGN: 100, alarmBonus: true });
  for (const s of ['game', 'pay8', 'bulk', 'bigOn', 'bigOff']) await step(s);
  const shown = (await probe()).trim();
  await page.evaluate(() => localStorage.setItem('kvr.bgm.on', '1'));
  await page.reload();
  await waitProbe(shown);
  await page.waitForFunction(() => document.getElementById('bgm-bar').textContent.includes('画面をクリックすると流れます'), null, WAIT);
  await mark();
  const log = await audioLog(page);
  assert.deepEqual(words(log).filter((w) => !w.startsWith('play:/bgm/')), [MARK], 'no sound replayed');
  assert.ok(log.some((e) => e.kind === 'play' && /\/bgm\//.test(e.src) && !e.allowed), 'the music was refused before a press');
  // A script's click is no gesture; a real press starts the music.
  await page.evaluate(() => document.getElementById('display').click());
  assert.match(await page.textContent('#bgm-bar'), /画面をクリックすると流れます/);
  await shot(page, 'console-bgm-wait');
  await page.mouse.click(400, 400);
  await page.waitForFunction(() => /^(one|two)$/.test(document.querySelector('#bgm-bar .tb-bgm-text').textContent), null, WAIT);
  const plays = (await audioLog(page)).filter((e) => e.kind === 'play' && /\/bgm\//.test(e.src));
  assert.equal(plays.length, 2);
  assert.equal(plays[1].src, plays[0].src, 'the same track once allowed');
  assert.ok(Math.abs(plays[1].volume - 0.4) < 1e-6, 'at the default music volume');
  await shot(page, 'console-bgm-playing');
  // The first game after the reload plays the opening.
  const from = await audioCount(page);
  await step('game');
  await mark();
  assert.deepEqual(words(await audioLog(page, from)).filter((w) => w !== MARK), [OPENING]);
  // The speaker turns the music off.
  await page.locator('#bgm-bar .tb-bgm-btn').click();
  await page.waitForFunction(() => document.querySelector('#bgm-bar .tb-bgm-text').textContent === 'BGM オフ', null, WAIT);
  await page.evaluate(() => localStorage.removeItem('kvr.bgm.on'));
});

test('the timed ending plays once at its minute, and stays silent for a page opened long after', { skip }, async () => {
  const HOUR = 3600000;
  const clock = (ahead) => page.evaluate(async (ms) => (await import('/lib/page-clock.js')).setClock(() => Date.now() + ms), ahead);
  const run = () => page.evaluate(async () => (await import('/ui/live-store.js')).DC.M(1).stats.runStartedAt);
  const marked = (value) => page.waitForFunction((v) => localStorage.getItem('kvr.endAfter.1') === String(v), value, WAIT);
  await newDay({ endAfter: true, endAfterMin: 60 });
  let from = await audioCount(page);
  await clock(HOUR + 1000);
  await marked(await run());
  await mark();
  assert.deepEqual(words(await audioLog(page, from)).filter((w) => w !== MARK), [ENDING]);

  // A new run, and a page opened three hours into it: silent, and the run counts as played.
  await core.post('/api/cmd', { m: 1, cmd: 'stop' });
  await core.post('/api/cmd', { m: 1, cmd: 'start' });
  await page.reload();
  await waitProbe((await probe()).trim());
  from = await audioCount(page);
  await clock(3 * HOUR);
  await page.waitForFunction(() => document.getElementById('count-word').textContent === '集計停止', null, WAIT);
  await marked(await run());
  await mark();
  assert.deepEqual(words(await audioLog(page, from)).filter((w) => w !== MARK), []);
  await clock(0);
});
