// What a page's request says when it fails: the core's own error text when its answer has one,
// else a Japanese text for the status (plain-text answers are the server's, in English), and a
// text of its own when no answer comes at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from '../../rxq7counter/web/ui/api.js';
import { NO_ANSWER_TEXT } from '../../rxq7counter/web/lib/answer-text.js';

const answer = (status, body, type) => async () => new Response(body, {
  status, headers: { 'Content-Type': type || 'text/plain' },
});

test('a failed request is said in Japanese, with the core\'s own text first', async () => {
  const cases = [
    ['a JSON error', answer(409, '{"error":"元に戻せる操作がありません"}', 'application/json'), '元に戻せる操作がありません'],
    ['a plain-text busy answer', answer(503, 'server busy\n'), 'コアが混み合っています。少し待ってから試してください（HTTP 503）'],
    ['a plain-text 403', answer(403, 'forbidden\n'), 'この操作は許可されていません（HTTP 403）'],
    ['JSON without an error text', answer(500, '{}', 'application/json'), 'コアの内部エラーです（HTTP 500）'],
    ['a status without its own text', answer(418, ''), '要求が受け付けられませんでした（HTTP 418）'],
    ['an unknown server error', answer(502, '<html>bad gateway</html>', 'text/html'), 'コアがエラーを返しました（HTTP 502）'],
    ['no answer at all', async () => { throw new TypeError('Failed to fetch'); }, NO_ANSWER_TEXT],
  ];
  const saved = globalThis.fetch;
  try {
    for (const [name, fetch, text] of cases) {
      globalThis.fetch = fetch;
      await assert.rejects(api('/api/x', { a: 1 }), (e) => {
        assert.equal(e.message, text, name);
        return true;
      }, name);
    }
    globalThis.fetch = answer(200, '{"ok":true}', 'application/json');
    assert.deepEqual(await api('/api/x'), { ok: true });
  } finally {
    globalThis.fetch = saved;
  }
});
