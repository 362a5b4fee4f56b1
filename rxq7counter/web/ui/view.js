// The overlay page (/view and /widget): one layout, or one widget of it, on a transparent page
// for streaming software. The address says what to show (lib/view-query.js); the layout is
// loaded again whenever the stream says it was saved.

import { normalizeLayout } from '../lib/layout.js';
import { layoutWatcher } from '../lib/live.js';
import { fitScale, MSG_NO_WIDGET, msgNoLayout, parseViewQuery } from '../lib/view-query.js';
import { liveSource } from './live-source.js';
import { Stage } from './stage.js';

/** Runs the overlay page in the current document (view.html: #host and #msg). */
export function startView() {
  const q = parseViewQuery(location.search, location.pathname);
  const host = document.getElementById('host');
  const msg = document.getElementById('msg');
  const stage = new Stage(host, { machine: q.machine, only: q.only, forceBg: q.bg, motion: q.motion });

  function say(text) {
    msg.textContent = text;
    msg.style.display = text ? 'block' : 'none';
  }

  function fit() {
    if (!q.fit) return;
    const s = fitScale(window.innerWidth, window.innerHeight, stage.width, stage.height);
    stage.root.style.transform = 'scale(' + s + ')';
  }

  let loads = 0;
  let asked = 0;

  /** Loads the layout and shows it; the newest of overlapping loads wins. */
  async function load() {
    const mine = ++asked;
    let doc = null;
    try {
      const res = await fetch('/api/layout?name=' + encodeURIComponent(q.layout), { cache: 'no-store' });
      if (res.ok) doc = JSON.parse(await res.text());
    } catch {
      doc = null;
    }
    if (mine !== asked) return;
    if (!doc || typeof doc !== 'object' || Array.isArray(doc)) {
      stage.setLayout({ width: 1, height: 1, widgets: [] });
      say(msgNoLayout(q.layout));
    } else {
      stage.setLayout(normalizeLayout(doc, q.layout));
      say(stage.missing ? MSG_NO_WIDGET + q.only : '');
    }
    fit();
    // What tests and tools can wait on: how many times a layout was put on the stage.
    document.body.setAttribute('data-loads', String(++loads));
  }

  window.addEventListener('resize', fit);
  const changed = layoutWatcher(q.layout);
  let infos = 0;
  liveSource.onInfo((info) => {
    if (info) document.body.setAttribute('data-infos', String(++infos));
    if (changed(info)) load();
  });

  (async () => {
    try {
      await document.fonts.load('bold 20px "DSEG7 Classic"');
    } catch {
      // drawn with the fallback face, and fitted again when the face arrives
    }
    await load();
    liveSource.connect();
  })();
}
