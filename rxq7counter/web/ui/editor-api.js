// The editor's requests to the core: JSON answers, and an error carrying the answer's `error`
// text (or the status) for a refused request.

/** Sends a request; with a body it is a POST (or `method`) of that text. Gives the parsed answer. */
export async function api(url, body, method) {
  const init = { cache: 'no-store', method: method || (body === undefined ? 'GET' : 'POST') };
  if (body !== undefined) {
    init.body = typeof body === 'string' ? body : JSON.stringify(body);
    init.headers = { 'Content-Type': 'application/json' };
  }
  const res = await fetch(url, init);
  const text = await res.text();
  let data = text;
  try {
    data = JSON.parse(text);
  } catch {
    // a plain-text answer stays text
  }
  if (!res.ok) {
    const msg = data && typeof data === 'object' && typeof data.error === 'string' ? data.error : res.status + ' ' + res.statusText;
    throw new Error(msg);
  }
  return data;
}

const enc = encodeURIComponent;

/** The names of the stored layouts. */
export async function listLayouts() {
  const names = await api('/api/layouts');
  return Array.isArray(names) ? names.filter((n) => typeof n === 'string') : [];
}

/** A stored layout document (parsed, not yet normalised). */
export function fetchLayout(name) {
  return api('/api/layout?name=' + enc(name));
}

/** Stores a layout's text under a name. */
export function storeLayout(name, text) {
  return api('/api/layout?name=' + enc(name), text);
}
