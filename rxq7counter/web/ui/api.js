// The pages' request function: JSON in and out of the core's endpoints, for the console and the
// editor alike. A failed answer becomes an error whose message is the core's `error` text (or a
// Japanese text for its status), which the pages show as an error notice.

import { failureText, NO_ANSWER_TEXT } from '../lib/answer-text.js';

/**
 * Requests `url`. With a body: the given method or POST, a string sent as it is, a `FormData`
 * as a multipart form (an upload), anything else as JSON. Without one: the given method or GET.
 * Resolves the answer parsed as JSON when it is JSON, else its text.
 */
export async function api(url, body, method) {
  const init = { cache: 'no-store' };
  if (body instanceof FormData) {
    init.method = method || 'POST';
    init.body = body;
  } else if (body !== undefined) {
    init.method = method || 'POST';
    init.headers = { 'Content-Type': 'application/json' };
    init.body = typeof body === 'string' ? body : JSON.stringify(body);
  } else if (method) {
    init.method = method;
  }
  let res;
  try {
    res = await fetch(url, init);
  } catch {
    throw new Error(NO_ANSWER_TEXT);
  }
  const text = await res.text();
  let value = text;
  try {
    value = JSON.parse(text);
  } catch { /* not JSON: the text itself */ }
  if (!res.ok) {
    const msg = value && typeof value === 'object' && typeof value.error === 'string' && value.error
      ? value.error : failureText(res.status);
    throw new Error(msg);
  }
  return value;
}
