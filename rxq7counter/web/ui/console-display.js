// The console's display area: the console layout on one interactive stage, fitted into the area
// (lib/console-fit.js) on every resize, a transparent layout on a checkerboard. A layout that is
// not there or cannot be read gives an error notice and the fallback layout; with neither, a calm
// message takes the area and the rest of the console keeps working.
import { fitCanvas, fitTransform } from '../lib/console-fit.js';
import { normalizeLayout } from '../lib/layout.js';
import { DEFAULT_LAYOUT, msgNoLayout } from '../lib/view-query.js';
import { Stage } from './stage.js';
import { UI } from './toolkit.js';

/** What the area says when no layout can be shown. */
export const MSG_NO_CONSOLE_LAYOUT = '表示できるレイアウトがありません。\n'
  + '［表示］→［レイアウトを編集（デザイン変更）］で作ると、ここに表示されます。\n'
  + '集計・接続などの操作は、このままお使いいただけます。';

// The layout document `name`, or null when the core does not list it or it cannot be read. The
// list is asked first, so a missing layout costs no failed request.
async function fetchLayout(name) {
  try {
    const names = await (await fetch('/api/layouts', { cache: 'no-store' })).json();
    if (!Array.isArray(names) || !names.includes(name)) return null;
    const res = await fetch('/api/layout?name=' + encodeURIComponent(name), { cache: 'no-store' });
    if (!res.ok) return null;
    const doc = JSON.parse(await res.text());
    return doc && typeof doc === 'object' && !Array.isArray(doc) ? doc : null;
  } catch {
    return null;
  }
}

/**
 * The display of `area` (with its message element `msg`) for machine `machine`. Returns
 * { show(name), setMachine(m), fit(), stage, shown() }.
 */
export function createDisplay(area, msg, machine) {
  const stage = new Stage(area, { interactive: true, machine });
  stage.root.hidden = true;
  let shown = '';
  let asked = 0;
  let loads = 0;
  const warned = new Set();

  function fit() {
    if (stage.root.hidden) return;
    const f = fitCanvas(area.clientWidth, area.clientHeight, stage.width, stage.height);
    stage.root.style.transform = fitTransform(f);
  }

  function say(text) {
    msg.textContent = text;
    msg.hidden = !text;
  }

  function warn(name) {
    if (warned.has(name)) return;
    warned.add(name);
    UI.toast(msgNoLayout(name), 'err');
  }

  /** Shows layout `name` (the fallback layout when it cannot be read); newest call wins. */
  async function show(name) {
    const mine = ++asked;
    let used = name;
    let doc = await fetchLayout(name);
    if (mine !== asked) return;
    if (!doc && name !== DEFAULT_LAYOUT) {
      warn(name);
      used = DEFAULT_LAYOUT;
      doc = await fetchLayout(DEFAULT_LAYOUT);
      if (mine !== asked) return;
    }
    if (!doc) {
      if (used === name) warn(name);
      stage.setLayout({ width: 1, height: 1, widgets: [] });
      stage.root.hidden = true;
      shown = '';
      say(MSG_NO_CONSOLE_LAYOUT);
    } else {
      const layout = normalizeLayout(doc, used);
      stage.setLayout(layout);
      stage.root.classList.toggle('checker', layout.bg === 'transparent' || !layout.bg);
      stage.root.hidden = false;
      shown = used;
      say('');
      fit();
    }
    // What tests wait on: how many times the area was filled, and with what.
    area.dataset.loads = String(++loads);
    area.dataset.layout = shown;
  }

  function setMachine(m) {
    stage.opts.machine = m;
    stage.refresh(null, true);
  }

  window.addEventListener('resize', fit);
  return { show, setMachine, fit, stage, shown: () => shown };
}
