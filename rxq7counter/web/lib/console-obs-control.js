// The OBS control dialog's rules, without DOM: the names of events and actions as the dialog
// offers them, what a row needs, the body the dialog stores and the status line's text.

/** The events an action can follow, with the dialog's labels. */
export const OBS_EVENTS = [
  ['bigStart', 'BIG 開始'],
  ['regStart', 'REG 開始'],
  ['atStart', 'AT/CT 突入'],
  ['bonusEnd', 'ボーナス終了'],
  ['countStart', '集計開始'],
  ['countStop', '集計停止'],
];

/** What an action does, with the dialog's labels. */
export const OBS_DOS = [
  ['scene', 'シーンを切り替える'],
  ['show', 'ソースを表示する'],
  ['hide', 'ソースを隠す'],
  ['replay', 'リプレイバッファを保存'],
];

/** The machine choices of a row (0: every machine). */
export const OBS_MACHINES = [[0, 'すべての台'], [1, '1台目'], [2, '2台目'], [3, '3台目'], [4, '4台目']];

export const DEFAULT_OBS_URL = 'ws://127.0.0.1:4455';

/** Whether an action of this kind names a scene, and a source. */
export const needsScene = (what) => what !== 'replay';
export const needsSource = (what) => what === 'show' || what === 'hide';

/** A new row: a BIG switches the scene. */
export function blankAction() {
  return { on: 'bigStart', m: 0, do: 'scene', scene: '', source: '' };
}

const text = (v) => (typeof v === 'string' ? v : '');

/** One row as the core takes it: known names only, the fields its kind does not use empty. */
export function actionBody(row) {
  const on = OBS_EVENTS.some(([k]) => k === row?.on) ? row.on : 'bigStart';
  const what = OBS_DOS.some(([k]) => k === row?.do) ? row.do : 'scene';
  const m = Number.isInteger(row?.m) && row.m >= 0 && row.m <= 4 ? row.m : 0;
  return {
    on, m, do: what,
    scene: needsScene(what) ? text(row?.scene).trim() : '',
    source: needsSource(what) ? text(row?.source).trim() : '',
  };
}

/** The reason a row cannot be stored yet, or ''. */
export function rowProblem(row) {
  const a = actionBody(row);
  if (needsScene(a.do) && !a.scene) return 'シーン名を入れてください';
  if (needsSource(a.do) && !a.source) return 'ソース名を入れてください';
  return '';
}

/**
 * The body of POST /api/obs/config. An empty password field keeps the stored password (answers
 * never carry it); `clearPassword` removes it.
 */
export function configBody(form) {
  const { enabled, url, password, clearPassword, actions } = form && typeof form === 'object' ? form : {};
  const body = { enabled: enabled === true, url: text(url).trim() || DEFAULT_OBS_URL, actions: (Array.isArray(actions) ? actions : []).map(actionBody) };
  if (clearPassword) body.password = '';
  else if (text(password)) body.password = password;
  return body;
}

/** The status line: {text, style} with style 'ok', 'err' or ''. */
export function statusLine(status, enabled) {
  if (!enabled) return { text: 'OBS 連携は切れています（「使う」で接続します）', style: '' };
  if (!status) return { text: '状態を読み込めません', style: 'err' };
  if (status.connected) {
    const v = status.obsVersion ? '（OBS ' + status.obsVersion + '）' : '';
    return { text: '接続しています' + v, style: 'ok' };
  }
  if (status.error) return { text: '未接続：' + status.error, style: 'err' };
  return { text: '接続しています…', style: '' };
}
