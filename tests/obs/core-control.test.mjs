// The core's OBS control against the stand-in (tools/obs-stand-in): machine 1 is fed by the board
// emulator, OBS's configuration comes from config.json and /api/obs/config. One core, one board
// and one stand-in are shared by the cases, which run in order.
//
// "Nothing ran" is checked behind a barrier: the test button's action (/api/obs/test) runs on the
// same task after everything queued before it, so once it has answered, an action that a load or
// a reset had queued would already be in the stand-in's record.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { noEmu, startBoard } from '../browser/board-emu.mjs';
import { until } from '../browser/browser.mjs';
import { notBuilt, startCore } from '../pages/core.mjs';
import { startObsStandIn } from '../../tools/obs-stand-in/obs-stand-in.mjs';

const skip = notBuilt || noEmu;
const PASSWORD = 'kvr-pw-8c1f77';
const ACTIONS = [
  { on: 'bigStart', m: 0, do: 'scene', scene: 'BIG' },
  { on: 'bigStart', m: 1, do: 'show', scene: '配信', source: 'ボーナス演出' },
  { on: 'bigStart', m: 2, do: 'scene', scene: '2台目' },
  { on: 'bonusEnd', m: 0, do: 'replay' },
  { on: 'bonusEnd', m: 1, do: 'hide', scene: '配信', source: 'ボーナス演出' },
  { on: 'bonusEnd', m: 1, do: 'scene', scene: '配信' },
  { on: 'countStop', m: 0, do: 'scene', scene: '休憩' },
  { on: 'countStart', m: 1, do: 'scene', scene: '配信' },
];
const SCENES = ['配信', 'BIG', '休憩', '2台目'];

let obs;
let board;
let core;
let seq = 0;
let medalsIn = 100;

const json = async (res) => ({ status: res.status, body: await res.json() });
const status = async () => (await json(await core.get('/api/obs/status'))).body;
const connected = async () => (await status()).connected;
const state = async () => (await json(await core.get('/api/state?m=1'))).body;
// One counter line: the medals in so far and the BIG signal (on its two pins).
const line = (big) => board.control(`send $CNT,${seq++},${medalsIn},50,0,${big ? 1 : 0},0,${big ? 1 : 0},1,0,0`);
// A BIG after three medals in; its end: the signal off, then the next medal in.
function startBig() {
  medalsIn += 3;
  line(false);
  line(true);
}
function endBig() {
  line(false);
  medalsIn += 3;
  line(false);
}
const since = (mark) => obs.requests.slice(mark).map(({ requestType, requestData }) => [requestType, requestData]);

async function barrier() {
  const r = await json(await core.post('/api/obs/test', { on: 'countStart', do: 'scene', scene: '配信' }));
  assert.deepEqual(r, { status: 200, body: { ok: true } });
}

before(async () => {
  if (skip) return;
  obs = await startObsStandIn({ password: PASSWORD, scenes: SCENES, items: { 配信: ['カメラ', 'ボーナス演出'] } });
  board = await startBoard('kvr-obs-emu-');
  core = await startCore({
    files: {
      'config.json': JSON.stringify({
        conns: [{ port: board.link, auto: true }],
        obs: { enabled: true, url: obs.url, password: PASSWORD, actions: ACTIONS },
      }),
      'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
    },
  });
  await until(connected, 'the core connected to the stand-in');
  line(false);
  await until(async () => (await state()).stats.rawIn === medalsIn, 'the first counter line');
});

after(async () => {
  if (core) await core.stop();
  if (board) {
    board.emu.kill('SIGKILL');
    rmSync(board.dir, { recursive: true, force: true });
  }
  if (obs) await obs.close();
});

test('the core identifies with the password and reports the OBS version; a start-up runs no action', { skip }, async () => {
  const s = await status();
  assert.equal(s.connected, true);
  assert.equal(s.error, '');
  assert.equal(s.obsVersion, '30.0.2');
  await barrier();
  assert.deepEqual(since(0).map(([t]) => t), ['GetVersion', 'SetCurrentProgramScene']);
});

test('a BIG switches the scene and shows the source; its end saves a replay, hides the source and switches back', { skip }, async () => {
  const mark = obs.requests.length;
  startBig();
  await until(() => obs.requests.length >= mark + 3, 'the BIG start\'s actions');
  endBig();
  await until(() => obs.requests.length >= mark + 7, 'the bonus end\'s actions');
  const item = obs.state.items['配信'].find((i) => i.sourceName === 'ボーナス演出').sceneItemId;
  assert.deepEqual(since(mark), [
    ['SetCurrentProgramScene', { sceneName: 'BIG' }],
    ['GetSceneItemId', { sceneName: '配信', sourceName: 'ボーナス演出' }],
    ['SetSceneItemEnabled', { sceneName: '配信', sceneItemId: item, sceneItemEnabled: true }],
    ['SaveReplayBuffer', null],
    ['GetSceneItemId', { sceneName: '配信', sourceName: 'ボーナス演出' }],
    ['SetSceneItemEnabled', { sceneName: '配信', sceneItemId: item, sceneItemEnabled: false }],
    ['SetCurrentProgramScene', { sceneName: '配信' }],
  ]);
  assert.equal(obs.state.replaysSaved, 1);
  assert.equal((await status()).actionError, '');
});

test('a load and a reset run no action, though the loaded day holds a BIG', { skip }, async () => {
  assert.equal((await core.post('/api/save?name=obs-day&m=1')).status, 200);
  const mark = obs.requests.length;
  assert.equal((await core.post('/api/cmd', { m: 1, cmd: 'reset' })).status, 200);
  assert.equal((await core.post('/api/load?name=obs-day&m=1')).status, 200);
  await barrier();
  assert.deepEqual(since(mark), [['SetCurrentProgramScene', { sceneName: '配信' }]]);
});

test('the stop and start commands run the counting actions of their machine', { skip }, async () => {
  const mark = obs.requests.length;
  assert.equal((await core.post('/api/cmd', { m: 1, cmd: 'stop' })).status, 200);
  await until(() => obs.requests.length > mark, 'the stop\'s action');
  assert.equal((await core.post('/api/cmd', { m: 1, cmd: 'toggle' })).status, 200);
  await until(() => obs.requests.length > mark + 1, 'the start\'s action');
  assert.deepEqual(since(mark), [
    ['SetCurrentProgramScene', { sceneName: '休憩' }],
    ['SetCurrentProgramScene', { sceneName: '配信' }],
  ]);
});

test('a failed action is logged and shown in the status; the test button answers its error', { skip }, async () => {
  obs.state.replayBuffer = false;
  const r = await json(await core.post('/api/obs/test', { on: 'bonusEnd', do: 'replay' }));
  assert.equal(r.status, 400);
  assert.match(r.body.error, /SaveReplayBuffer/);
  obs.state.replayBuffer = true;

  obs.state.scenes = SCENES.filter((s) => s !== '休憩');
  assert.equal((await core.post('/api/cmd', { m: 1, cmd: 'stop' })).status, 200);
  await until(async () => (await status()).actionError !== '', 'the failed action in the status');
  assert.match((await status()).actionError, /SetCurrentProgramScene.*休憩/);
  await until(() => /OBS 連携: .*休憩/.test(core.log()), 'the failed action in the log');
  obs.state.scenes = [...SCENES];
  assert.equal((await core.post('/api/cmd', { m: 1, cmd: 'start' })).status, 200);
  await until(async () => (await status()).actionError === '', 'the next action succeeded');
});

test('scene names come from OBS; add-source creates a browser source with the overlay\'s address and size', { skip }, async () => {
  assert.deepEqual(await json(await core.get('/api/obs/scenes')), { status: 200, body: { scenes: SCENES } });
  const origin = core.url('').replace('localhost', '127.0.0.1');
  const layout = encodeURIComponent('OBS_下部バー');
  const cases = [
    [{ layout: 'OBS_下部バー', m: 1, scene: '配信' }, 'OBS_下部バー', `${origin}/view?layout=${layout}&m=1`, 1920, 1080],
    [{ layout: 'OBS_下部バー', scene: '配信' }, 'OBS_下部バー 2', `${origin}/view?layout=${layout}`, 1920, 1080],
    [{ layout: 'OBS_下部バー', id: 'value45', m: 2, scene: 'BIG' }, 'OBS_下部バー value45', `${origin}/widget?layout=${layout}&id=value45&m=2`, 240, 180],
  ];
  for (const [body, name, url, width, height] of cases) {
    const r = await json(await core.post('/api/obs/add-source', body));
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(r.body.name, name);
    const made = obs.requests.at(-1);
    assert.deepEqual(made, {
      requestType: 'CreateInput',
      requestData: {
        sceneName: body.scene, inputName: name, inputKind: 'browser_source',
        inputSettings: { url, width, height }, sceneItemEnabled: true,
      },
    });
  }
  const missing = await json(await core.post('/api/obs/add-source', { layout: 'ないレイアウト', scene: '配信' }));
  assert.equal(missing.status, 400);
});

test('the password never appears in an answer, the log or the event stream', { skip }, async () => {
  const cfg = await json(await core.get('/api/obs/config'));
  assert.equal(cfg.body.password, '');
  assert.equal(cfg.body.hasPassword, true);
  const texts = [
    JSON.stringify(cfg.body),
    JSON.stringify((await json(await core.get('/api/config'))).body),
    JSON.stringify((await json(await core.post('/api/obs/config', { enabled: true }))).body),
    JSON.stringify(await status()),
    JSON.stringify(await core.firstBurst()),
    core.log(),
  ];
  for (const t of texts) assert.equal(t.includes(PASSWORD), false, t.slice(0, 200));
  await until(connected, 'connected again after the configuration was stored');
});

test('bad configurations are refused with a clear error and change nothing', { skip }, async () => {
  const before = (await json(await core.get('/api/obs/config'))).body;
  const long = 'あ'.repeat(100);
  const cases = [
    [{ actions: [{ on: 'bigEnd', do: 'scene', scene: 'BIG' }] }, /不明なきっかけ/],
    [{ actions: [{ on: 'bigStart', do: 'record', scene: 'BIG' }] }, /不明な動作/],
    [{ url: 'http://127.0.0.1:4455' }, /ws:\/\//],
    [{ url: 'wss://127.0.0.1:4455' }, /ws:\/\//],
    [{ actions: [{ on: 'bigStart', do: 'scene', scene: long }] }, /長すぎ/],
    [{ actions: [{ on: 'bigStart', do: 'show', scene: '配信' }] }, /ソース名/],
    [{ actions: [{ on: 'bigStart', m: 5, do: 'replay' }] }, /台/],
    [{ enabled: 'yes' }, /enabled/],
  ];
  for (const [body, error] of cases) {
    const r = await json(await core.post('/api/obs/config', body));
    assert.equal(r.status, 400, JSON.stringify(body));
    assert.match(r.body.error, error);
  }
  assert.deepEqual((await json(await core.get('/api/obs/config'))).body, before);
});

test('a wrong password is shown in the status; the right one connects again', { skip }, async () => {
  await core.post('/api/obs/config', { password: 'wrong' });
  await until(async () => (await status()).error !== '', 'the refusal in the status');
  assert.deepEqual(await status(), { connected: false, error: 'OBS のパスワードが違います', obsVersion: '', actionError: '' });
  await core.post('/api/obs/config', { password: PASSWORD });
  await until(connected, 'connected with the right password');
});

test('the core connects again after the stand-in restarts', { skip }, async () => {
  const port = obs.port;
  const old = obs;
  await old.close();
  await until(async () => !(await connected()), 'the lost connection noticed');
  obs = await startObsStandIn({ port, password: PASSWORD, scenes: SCENES, items: { 配信: ['カメラ', 'ボーナス演出'] } });
  await until(connected, 'connected to the restarted stand-in');
  await barrier();
});

test('an OBS that never answers delays neither counting nor /api/info', { skip }, async () => {
  const silent = await startObsStandIn({ silent: true });
  try {
    await core.post('/api/obs/config', { url: silent.url });
    await until(() => silent.clients() > 0, 'the core waiting on the silent server');
    const games = (await state()).stats.games;
    const info = await json(await core.get('/api/info'));
    assert.equal(info.status, 200);
    // A game: medals in while the silent server still holds the core's handshake.
    medalsIn += 3;
    line(false);
    medalsIn += 3;
    line(false);
    await until(async () => (await state()).stats.games > games, 'the game counted');
    assert.deepEqual(await status(), { connected: false, error: '', obsVersion: '', actionError: '' });
  } finally {
    await silent.close();
  }
});

test('add-source is refused while OBS is on another computer', { skip }, async () => {
  await core.post('/api/obs/config', { url: 'ws://192.0.2.10:4455' });
  const r = await json(await core.post('/api/obs/add-source', { layout: 'OBS_下部バー', scene: '配信' }));
  assert.equal(r.status, 400);
  assert.match(r.body.error, /別のコンピューター/);
});
