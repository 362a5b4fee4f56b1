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

/** Removes a stored layout. */
export function removeLayout(name) {
  return api('/api/layout?name=' + enc(name), undefined, 'DELETE');
}

/** The installed fonts ({ family, ja }). */
export async function listFonts() {
  const fonts = await api('/api/fonts');
  return Array.isArray(fonts) ? fonts.filter((f) => f && typeof f.family === 'string') : [];
}

/** The uploaded pictures' paths below the pictures folder. */
export async function listImages() {
  const list = await api('/api/images');
  return Array.isArray(list) ? list.filter((p) => typeof p === 'string') : [];
}

/** Uploads a picture file as the form file "file"; gives the address the core answers. */
export async function uploadImage(file) {
  const form = new FormData();
  form.append('file', file, file.name);
  const res = await fetch('/api/upload', { method: 'POST', body: form, cache: 'no-store' });
  let data = null;
  try {
    data = await res.json();
  } catch {
    // no JSON answer: reported by status below
  }
  if (!res.ok || !data || typeof data.url !== 'string') {
    throw new Error(data && typeof data.error === 'string' ? data.error : res.status + ' ' + res.statusText);
  }
  return data.url;
}
