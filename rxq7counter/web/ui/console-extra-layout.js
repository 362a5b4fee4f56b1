// The console's extra layout, made once per browser from the shipped overlays when the console
// starts. Any failure is silent and the next start tries again; once done (also when the player
// deletes the layout later) it is never made again in this browser.
import { ensureExtraLayout, layoutIO } from '../lib/extra-layout.js';

/** Makes the extra layout unless this browser already did; resolves what happened. */
export function makeExtraLayout() {
  let storage;
  try {
    storage = window.localStorage;
  } catch {
    return Promise.resolve('failed');
  }
  return ensureExtraLayout({ storage, ...layoutIO((url, init) => fetch(url, init)) }).then((r) => {
    document.body.dataset.extraLayout = r;
    return r;
  });
}
