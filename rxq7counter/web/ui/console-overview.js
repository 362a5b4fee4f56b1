// The all-machines overview above the display: a card per configured machine, redrawn from the
// live store when one of them changes; a click on a card selects that machine. Shown or hidden
// from the 表示 menu and the toolbar's toggle; the choice is kept in the browser.
import { overviewCards } from '../lib/console-overview.js';
import { el, setText } from './dom.js';

export const OVERVIEW_KEY = 'rxq7.overview';

function storedShown() {
  try {
    return localStorage.getItem(OVERVIEW_KEY) === '1';
  } catch {
    return false;
  }
}

function storeShown(on) {
  try {
    localStorage.setItem(OVERVIEW_KEY, on ? '1' : '0');
  } catch { /* storage off: the choice lasts for this page */ }
}

// One card's elements, made once and then only given new texts.
function newCard(m, onPick) {
  const card = el('button', 'ov-card');
  card.type = 'button';
  card.dataset.m = String(m);
  const head = el('div', 'ov-head');
  const title = el('span', 'ov-title');
  const name = el('span', 'ov-name');
  head.append(title, name);
  const figs = el('div', 'ov-figs');
  const cell = (label) => {
    const box = el('div', 'ov-fig');
    const v = el('span', 'ov-val');
    box.append(el('span', 'ov-label', label), v);
    figs.append(box);
    return v;
  };
  const parts = { card, title, name, games: cell('ゲーム数'), bonus: cell('BIG / REG'), diff: cell('差枚') };
  const foot = el('div', 'ov-foot');
  parts.phase = el('span', 'ov-phase');
  parts.conn = el('span', 'chip ov-conn');
  foot.append(parts.phase, parts.conn);
  card.append(head, figs, foot);
  card.addEventListener('click', () => onPick(m));
  return parts;
}

function drawCard(p, c, selected) {
  setText(p.title, c.title);
  setText(p.name, c.name);
  if (p.name.title !== c.name) p.name.title = c.name;
  setText(p.games, c.games);
  setText(p.bonus, c.bonus);
  setText(p.diff, c.diff);
  p.diff.className = 'ov-val' + (c.diffStyle ? ' ' + c.diffStyle : '');
  setText(p.phase, c.phase);
  setText(p.conn, c.conn);
  if (p.conn.title !== c.conn) p.conn.title = c.conn;
  p.conn.className = 'chip ov-conn' + (c.connStyle ? ' ' + c.connStyle : '');
  p.card.classList.toggle('sel', selected);
  p.card.setAttribute('aria-pressed', selected ? 'true' : 'false');
}

/**
 * The overview in `box`, with the toolbar toggle `button`. `source` gives the record of a
 * machine, the info and the machine count; onPick(m) selects a machine.
 */
export function createOverview(box, button, source, onPick) {
  let cards = [];
  let shown = storedShown();
  let selected = 1;
  const draw = () => {
    if (!shown) return;
    const n = source.count();
    if (cards.length !== n) {
      cards = [];
      box.replaceChildren();
      for (let m = 1; m <= n; m++) {
        cards.push(newCard(m, onPick));
        box.append(cards[m - 1].card);
      }
    }
    overviewCards(source.rec, source.info(), n).forEach((c, i) => drawCard(cards[i], c, c.m === selected));
  };
  const apply = () => {
    box.hidden = !shown;
    button.classList.toggle('on', shown);
    button.setAttribute('aria-pressed', shown ? 'true' : 'false');
    draw();
  };
  button.addEventListener('click', () => toggle());
  const toggle = () => {
    shown = !shown;
    storeShown(shown);
    apply();
  };
  apply();
  return {
    toggle,
    isShown: () => shown,
    redraw: draw,
    select(m) {
      selected = m;
      draw();
    },
  };
}
