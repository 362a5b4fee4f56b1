// What a failed request says to the user when the core's answer carries no error text of its own
// (a plain-text answer, a proxy's page, no answer at all). The core's JSON answers say what went
// wrong themselves; these texts only stand in for a status line, so they say what kind of failure
// it was and keep the status for a bug report.

const BY_STATUS = {
  400: '要求の内容が正しくありません',
  403: 'この操作は許可されていません',
  404: '見つかりません',
  405: 'この方法では使えません',
  409: 'ほかの操作と重なりました。もう一度試してください',
  413: '送る内容が大きすぎます',
  414: '要求が長すぎます',
  429: '要求が多すぎます。少し待ってから試してください',
  500: 'コアの内部エラーです',
  503: 'コアが混み合っています。少し待ってから試してください',
};

/** The text for an answer with `status` and no error text of its own. */
export function failureText(status) {
  const said = BY_STATUS[status];
  if (said) return `${said}（HTTP ${status}）`;
  return status >= 500 ? `コアがエラーを返しました（HTTP ${status}）` : `要求が受け付けられませんでした（HTTP ${status}）`;
}

/** The text for a request that got no answer at all (the core is not running or not reachable). */
export const NO_ANSWER_TEXT = 'コアに接続できません（KVR が動いているか確かめてください）';
