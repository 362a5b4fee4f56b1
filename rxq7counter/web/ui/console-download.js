// Downloads of the console: the answer is fetched first, so a refusal is an error notice with the
// core's message and never a page that replaces the console; the bytes then go to the browser's
// downloads through one link (an <a download>) clicked once, which fires no unload handler.
import { dispositionName } from '../lib/console-save-name.js';

// How long the bytes stay reachable after the click: the browser copies them well before.
const KEEP_MS = 60000;

/**
 * Downloads `url`, named `name` or, without one, by the answer's Content-Disposition. A failed
 * answer rejects with the core's `error` text. Resolves the name used.
 */
export async function download(url, name) {
  const res = await fetch(url, { cache: 'no-store' });
  if (!res.ok) {
    const text = await res.text();
    let msg = '';
    try {
      const v = JSON.parse(text);
      if (v && typeof v.error === 'string') msg = v.error;
    } catch { /* not JSON */ }
    throw new Error(msg || text.trim() || res.statusText || 'HTTP ' + res.status);
  }
  const blob = await res.blob();
  const fileName = name || dispositionName(res.headers.get('Content-Disposition'));
  const href = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = href;
  a.download = fileName;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(href), KEEP_MS);
  return fileName;
}
