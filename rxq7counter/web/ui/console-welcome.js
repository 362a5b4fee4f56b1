// The first-start welcome over the display: three actions until the core records a first
// count. The panel follows the info; `run` runs a console action by name.
import { demoRecord, WELCOME_ACTIONS, WELCOME_TEXT, WELCOME_TITLE, welcomeDue } from '../lib/console-welcome.js';
import { api } from './api.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

function buildPanel(run) {
  const panel = el('section', 'welcome');
  panel.dataset.panel = 'welcome';
  panel.setAttribute('aria-label', WELCOME_TITLE);
  panel.append(el('h2', 'wl-title', WELCOME_TITLE), el('p', 'wl-text', WELCOME_TEXT));
  const list = el('div', 'wl-actions');
  for (const a of WELCOME_ACTIONS) {
    const b = el('button', 'wl-act');
    b.type = 'button';
    b.dataset.action = a.action;
    b.append(el('span', 'wl-label', a.label), el('span', 'wl-note', a.note));
    b.addEventListener('click', () => run(a.action));
    list.append(b);
  }
  panel.append(list, el('p', 'wl-hint', 'あとからでも「通信」メニューと「表示」メニューから同じことができます。'));
  return panel;
}

/** Turns on machine 1's demo and starts counting there. */
export async function startDemo(info) {
  await api('/api/config', { m: 1, conn: demoRecord(info), reconnect: true });
  await api('/api/cmd', { m: 1, cmd: 'start' });
  UI.toast('1台目でデモを始めました');
}

/** The welcome in `box` (the display area); follow(info) shows or hides it. */
export function createWelcome(box, run) {
  let panel = null;
  return {
    follow(info) {
      const due = welcomeDue(info);
      if (due && !panel) {
        panel = buildPanel(run);
        box.append(panel);
      } else if (!due && panel) {
        panel.remove();
        panel = null;
      }
    },
  };
}
