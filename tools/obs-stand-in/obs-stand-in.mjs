// A stand-in for the streaming software's WebSocket server (protocol version 5, JSON over text
// frames, subprotocol "obswebsocket.json"), for tests of the core's OBS control:
//   - Hello with an authentication challenge and salt when a password is set; an Identify with a
//     wrong authentication string is closed with 4009, as OBS does;
//   - the requests the core sends: GetVersion, GetSceneList, SetCurrentProgramScene,
//     GetSceneItemId, SetSceneItemEnabled, SaveReplayBuffer (refused with 501 while the replay
//     buffer is off), GetInputList, CreateInput (refused with 601 for a name in use);
//   - every request recorded as {requestType, requestData};
//   - `silent`: accepts connections and never says a word (an OBS that hangs).
//
//   const obs = await startObsStandIn({ password: 'pw', scenes: ['配信', 'BIG'] });
//   obs.url                 "ws://127.0.0.1:<port>"
//   obs.requests            what it was asked, in order
//   obs.state               scenes, items, inputs, current scene, replay buffer on/off
//   await obs.close()       closes every connection and the port
//
// As a program: node tools/obs-stand-in/obs-stand-in.mjs [--port N] [--password PW] [--silent]
// prints "obs-stand-in: ws://127.0.0.1:N" and then one JSON line per request.
import { createHash, randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';

import { WebSocketServer } from 'ws';

const OBS_VERSION = '30.0.2';
const WS_VERSION = '5.3.4';
const b64sha = (text) => createHash('sha256').update(text).digest('base64');

/** The authentication string of the protocol, written from its description. */
export function authString(password, salt, challenge) {
  return b64sha(b64sha(password + salt) + challenge);
}

function freshState({ scenes, items, replayBuffer }) {
  const state = {
    scenes: [...scenes],
    current: scenes[0] ?? '',
    // scene name → [{sourceName, sceneItemId, sceneItemEnabled}]
    items: {},
    inputs: [],  // [{inputName, inputKind, inputSettings, sceneName}]
    replayBuffer,
    replaysSaved: 0,
  };
  let nextItem = 1;
  for (const [scene, sources] of Object.entries(items)) {
    state.items[scene] = sources.map((sourceName) => ({ sourceName, sceneItemId: nextItem++, sceneItemEnabled: true }));
    for (const sourceName of sources) state.inputs.push({ inputName: sourceName, inputKind: 'image_source', inputSettings: {}, sceneName: scene });
  }
  state.nextItem = () => nextItem++;
  return state;
}

const ok = (responseData) => ({ status: { result: true, code: 100 }, responseData });
const fail = (code, comment) => ({ status: { result: false, code, comment } });

function answer(state, type, data = {}) {
  const needScene = () => (state.scenes.includes(data.sceneName) ? null : fail(600, `No scene was found by the name of \`${data.sceneName}\`.`));
  switch (type) {
    case 'GetVersion':
      return ok({ obsVersion: OBS_VERSION, obsWebSocketVersion: WS_VERSION, rpcVersion: 1, availableRequests: [], supportedImageFormats: ['png'], platform: 'linux', platformDescription: 'stand-in' });
    case 'GetSceneList':
      return ok({
        currentProgramSceneName: state.current,
        currentPreviewSceneName: null,
        scenes: state.scenes.map((sceneName, i) => ({ sceneIndex: state.scenes.length - 1 - i, sceneName })),
      });
    case 'SetCurrentProgramScene':
      if (typeof data.sceneName !== 'string') return fail(300, 'Your request is missing the `sceneName` field.');
      return needScene() || ((state.current = data.sceneName), ok());
    case 'GetSceneItemId': {
      const missing = needScene();
      if (missing) return missing;
      const item = (state.items[data.sceneName] || []).find((i) => i.sourceName === data.sourceName);
      return item ? ok({ sceneItemId: item.sceneItemId }) : fail(600, `No scene items were found in scene \`${data.sceneName}\` with the name \`${data.sourceName}\`.`);
    }
    case 'SetSceneItemEnabled': {
      const missing = needScene();
      if (missing) return missing;
      const item = (state.items[data.sceneName] || []).find((i) => i.sceneItemId === data.sceneItemId);
      if (!item) return fail(600, 'Scene item not found.');
      if (typeof data.sceneItemEnabled !== 'boolean') return fail(401, 'The field `sceneItemEnabled` is not a boolean.');
      item.sceneItemEnabled = data.sceneItemEnabled;
      return ok();
    }
    case 'SaveReplayBuffer':
      if (!state.replayBuffer) return fail(501, 'The replay buffer is not active.');
      state.replaysSaved++;
      return ok();
    case 'GetInputList':
      return ok({ inputs: state.inputs.map((i) => ({ inputName: i.inputName, inputKind: i.inputKind, unversionedInputKind: i.inputKind })) });
    case 'CreateInput': {
      const missing = needScene();
      if (missing) return missing;
      if (state.inputs.some((i) => i.inputName === data.inputName)) return fail(601, 'An input already exists by that input name.');
      const sceneItemId = state.nextItem();
      state.inputs.push({ inputName: data.inputName, inputKind: data.inputKind, inputSettings: data.inputSettings || {}, sceneName: data.sceneName });
      (state.items[data.sceneName] ||= []).push({ sourceName: data.inputName, sceneItemId, sceneItemEnabled: data.sceneItemEnabled !== false });
      return ok({ inputUuid: randomBytes(16).toString('hex'), sceneItemId });
    }
    default:
      return fail(204, 'Your request type is not valid.');
  }
}

function serveClient(ws, { password, silent, state, requests, onRequest }) {
  if (silent) return;
  const challenge = randomBytes(32).toString('base64');
  const salt = randomBytes(32).toString('base64');
  const hello = { obsWebSocketVersion: WS_VERSION, rpcVersion: 1 };
  if (password) hello.authentication = { challenge, salt };
  ws.send(JSON.stringify({ op: 0, d: hello }));
  let identified = false;
  ws.on('message', (raw, isBinary) => {
    if (isBinary) return ws.close(4002, 'Binary frames are not used with the JSON subprotocol.');
    let msg;
    try {
      msg = JSON.parse(String(raw));
    } catch {
      return ws.close(4002, 'Unable to decode the message.');
    }
    if (!identified) {
      if (msg.op !== 1) return ws.close(4007, 'You must identify first.');
      if (password && msg.d?.authentication !== authString(password, salt, challenge)) {
        return ws.close(4009, 'Authentication failed.');
      }
      identified = true;
      return ws.send(JSON.stringify({ op: 2, d: { negotiatedRpcVersion: 1 } }));
    }
    if (msg.op !== 6) return ws.close(4006, 'Unknown OpCode.');
    const { requestType, requestId, requestData } = msg.d || {};
    const rec = { requestType, requestData: requestData ?? null };
    requests.push(rec);
    if (onRequest) onRequest(rec);
    const { status, responseData } = answer(state, requestType, requestData || {});
    const d = { requestType, requestId, requestStatus: status };
    if (responseData) d.responseData = responseData;
    ws.send(JSON.stringify({ op: 7, d }));
  });
}

/** Starts the stand-in on 127.0.0.1 (port 0: any free one). */
export function startObsStandIn({
  port = 0, password = '', silent = false, scenes = ['配信', 'BIG'], items = { 配信: ['カメラ', 'ボーナス演出'] },
  replayBuffer = true, onRequest = null,
} = {}) {
  const state = freshState({ scenes, items, replayBuffer });
  const requests = [];
  const wss = new WebSocketServer({
    host: '127.0.0.1',
    port,
    // OBS speaks JSON when asked for obswebsocket.json (its default when nothing is asked).
    handleProtocols: (protocols) => (protocols.has('obswebsocket.json') ? 'obswebsocket.json' : false),
  });
  wss.on('connection', (ws) => serveClient(ws, { password, silent, state, requests, onRequest }));
  return new Promise((resolve, reject) => {
    wss.once('error', reject);
    wss.once('listening', () => {
      const actual = wss.address().port;
      resolve({
        port: actual,
        url: `ws://127.0.0.1:${actual}`,
        requests,
        state,
        clients: () => wss.clients.size,
        close: () => new Promise((done) => {
          for (const c of wss.clients) c.terminate();
          wss.close(() => done());
        }),
      });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const opt = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
  const obs = await startObsStandIn({
    port: Number(opt('--port') ?? 4455), password: opt('--password') ?? '', silent: args.includes('--silent'),
    onRequest: (r) => console.log(JSON.stringify(r)),
  });
  console.log(`obs-stand-in: ${obs.url}`);
}
