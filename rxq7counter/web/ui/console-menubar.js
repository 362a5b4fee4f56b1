// The console's menu bar (lib/console-menus.js for the table): a press on a title opens its menu
// or closes it; moving over another title while one is open switches to it; a press outside
// closes it; choosing an item closes the menu and runs its action. Alt + the underlined letter
// opens a menu from the keyboard, the arrow keys move, Enter chooses, Escape closes.
import { LATER, MENUS, nextItem } from '../lib/console-menus.js';
import { menuLetter } from '../lib/console-keys.js';
import { el } from './dom.js';

/** Builds the menus into `bar`; `run(action)` runs a chosen item. Returns { close, isOpen }. */
export function buildMenubar(bar, run) {
  const menus = [];
  let open = null;

  function close() {
    if (!open) return;
    open.root.classList.remove('open');
    open.list.hidden = true;
    open.title.setAttribute('aria-expanded', 'false');
    open = null;
  }

  function show(menu, focusFirst) {
    if (open === menu) return;
    close();
    open = menu;
    menu.root.classList.add('open');
    menu.list.hidden = false;
    menu.title.setAttribute('aria-expanded', 'true');
    if (focusFirst && menu.buttons[0]) menu.buttons[0].focus();
  }

  function choose(action) {
    close();
    run(action);
  }

  for (const def of MENUS) {
    const root = el('div', 'menu');
    const title = el('button', 'menu-title');
    title.type = 'button';
    title.setAttribute('aria-haspopup', 'true');
    title.setAttribute('aria-expanded', 'false');
    title.dataset.menu = def.id;
    title.append(def.label + '(', el('u', '', def.key), ')');
    const list = el('div', 'menu-list');
    list.setAttribute('role', 'menu');
    list.hidden = true;
    const buttons = [];
    for (const item of def.items) {
      if (item === '-') {
        list.append(el('div', 'menu-sep'));
        continue;
      }
      const b = el('button', 'menu-item');
      b.type = 'button';
      b.setAttribute('role', 'menuitem');
      b.dataset.action = item.action;
      b.append(el('span', '', item.label));
      if (LATER.has(item.action)) b.append(el('span', 'later', '次の版'));
      b.addEventListener('click', () => choose(item.action));
      list.append(b);
      buttons.push(b);
    }
    root.append(title, list);
    bar.append(root);
    const menu = { def, root, title, list, buttons };
    menus.push(menu);
    title.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      if (open === menu) close();
      else show(menu, false);
    });
    title.addEventListener('mouseenter', () => {
      if (open && open !== menu) show(menu, false);
    });
    title.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown') {
        e.preventDefault();
        show(menu, true);
      }
    });
    list.addEventListener('keydown', (e) => {
      // A closed menu's item may keep the focus for a moment: its keys belong to the page then.
      if (open !== menu) return;
      const i = buttons.indexOf(document.activeElement);
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const n = nextItem(buttons.length, i, e.key === 'ArrowUp' ? -1 : 1);
        if (n >= 0) buttons[n].focus();
      } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
        e.preventDefault();
        const k = menus.indexOf(menu);
        const next = menus[(k + (e.key === 'ArrowLeft' ? -1 : 1) + menus.length) % menus.length];
        show(next, true);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        close();
        title.focus();
      }
    });
  }

  document.addEventListener('mousedown', (e) => {
    if (open && !bar.contains(e.target)) close();
  });
  window.addEventListener('blur', close);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && open) {
      e.preventDefault();
      close();
      return;
    }
    const letter = menuLetter(e);
    if (!letter) return;
    const menu = menus.find((m) => m.def.key === letter);
    if (!menu) return;
    e.preventDefault();
    if (open === menu) close();
    else show(menu, true);
  });

  return { close, isOpen: () => open !== null };
}
