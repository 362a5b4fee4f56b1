// The OBS stand-in answers as an independent client of the protocol expects: obs-websocket-js
// (its JSON flavour, which asks for the obswebsocket.json subprotocol) connects with the
// password, is refused with a wrong one, and gets the answers the core relies on.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import OBSWebSocket from 'obs-websocket-js/json';

import { startObsStandIn } from '../../tools/obs-stand-in/obs-stand-in.mjs';

let obs;
before(async () => {
  obs = await startObsStandIn({ password: 'pa55-word', scenes: ['配信', 'BIG'], items: { 配信: ['ボーナス演出'] } });
});
after(async () => obs.close());

test('a client with the right password is identified; a wrong one is closed with 4009', async () => {
  const client = new OBSWebSocket();
  const ident = await client.connect(obs.url, 'pa55-word', { rpcVersion: 1 });
  assert.equal(ident.negotiatedRpcVersion, 1);
  const version = await client.call('GetVersion');
  assert.equal(typeof version.obsVersion, 'string');
  await client.disconnect();

  const wrong = new OBSWebSocket();
  await assert.rejects(wrong.connect(obs.url, 'not-it'), (e) => e.code === 4009);
});

test('requests are answered as the protocol describes them, and recorded', async () => {
  const client = new OBSWebSocket();
  await client.connect(obs.url, 'pa55-word');
  const list = await client.call('GetSceneList');
  assert.deepEqual(list.scenes.map((s) => s.sceneName), ['配信', 'BIG']);
  await client.call('SetCurrentProgramScene', { sceneName: 'BIG' });
  assert.equal((await client.call('GetSceneList')).currentProgramSceneName, 'BIG');
  const { sceneItemId } = await client.call('GetSceneItemId', { sceneName: '配信', sourceName: 'ボーナス演出' });
  await client.call('SetSceneItemEnabled', { sceneName: '配信', sceneItemId, sceneItemEnabled: false });
  assert.equal(obs.state.items['配信'][0].sceneItemEnabled, false);
  await client.call('SaveReplayBuffer');
  const made = await client.call('CreateInput', {
    sceneName: '配信', inputName: 'KVR', inputKind: 'browser_source', inputSettings: { url: 'http://127.0.0.1:1/view', width: 640, height: 360 },
  });
  assert.equal(typeof made.sceneItemId, 'number');
  assert.ok((await client.call('GetInputList')).inputs.some((i) => i.inputName === 'KVR' && i.inputKind === 'browser_source'));

  // Refusals carry the protocol's codes.
  const refusals = [
    [() => client.call('SetCurrentProgramScene', { sceneName: 'ない' }), 600],
    [() => client.call('CreateInput', { sceneName: '配信', inputName: 'KVR', inputKind: 'browser_source' }), 601],
    [() => { obs.state.replayBuffer = false; return client.call('SaveReplayBuffer'); }, 501],
  ];
  for (const [call, code] of refusals) await assert.rejects(call(), (e) => e.code === code);
  await client.disconnect();

  assert.deepEqual(obs.requests.find((r) => r.requestType === 'SetSceneItemEnabled').requestData,
    { sceneName: '配信', sceneItemId, sceneItemEnabled: false });
});
