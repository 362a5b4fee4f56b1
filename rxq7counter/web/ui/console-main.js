// The operator console at "/": the frame around the console layout (menu bar, toolbar, status
// bar), live from the shared event stream. It shows the selected machine (kept in the browser),
// starts and stops counting, switches machines, clears the count, lists the overlay addresses and
// announces alarms. Texts come from lib/console-*.js; this module only wires them to the page.
import { ALARM_MS, alarmsSilent, alarmToast, alarmTone, MSG_SILENT } from '../lib/console-alarm.js';
import { consoleKey } from '../lib/console-keys.js';
import { LATER, MSG_LATER } from '../lib/console-menus.js';
import {
  clockCell, connChip, countLabel, dataName, MACHINE_KEY, machineChoice, machineCount, machineOptions,
  pageTitle, phaseChip, pinLamps, portText, presetText, statusMessage, usesBle,
} from '../lib/console-toolbar.js';
import { layoutVerOf } from '../lib/live.js';
import { ctName, settingsOf, statsOf } from '../lib/machine-record.js';
import { str } from '../lib/values.js';
import { DEFAULT_LAYOUT } from '../lib/view-query.js';
import { api } from './api.js';
import { BLE, onBleChange, pressBle, showBleButton } from './console-ble.js';
import { openComm } from './console-comm.js';
import { dataActions } from './console-data-actions.js';
import { createDisplay } from './console-display.js';
import { makeExtraLayout } from './console-extra-layout.js';
import { openHistory } from './console-history.js';
import { openAbout, openHelp, quitCore } from './console-info-dialogs.js';
import { openLayoutChoice } from './console-layout-choice.js';
import { maintActions } from './console-maint.js';
import { buildMenubar } from './console-menubar.js';
import { openNewCount } from './console-newcount.js';
import { openMonitor } from './console-monitor.js';
import { openObs } from './console-obs.js';
import { openPayout } from './console-payout.js';
import { openSettings } from './console-settings.js';
import { checkForUpdate } from './console-update.js';
import { setText } from './dom.js';
import { DC } from './live-store.js';
import { liveSource } from './live-source.js';
import { UI } from './toolkit.js';
// The console's sounds.
import { SND } from './console-sound.js';
import { buildBgmBar } from './console-sound-bar.js';

const $ = (id) => document.getElementById(id);

function storedMachine() {
  try {
    return machineChoice(localStorage.getItem(MACHINE_KEY), 4);
  } catch {
    return 1;
  }
}

function storeMachine(m) {
  try {
    localStorage.setItem(MACHINE_KEY, String(m));
  } catch { /* storage off: the choice lasts for this page */ }
}

/** Sets a text and the tooltip that shows it whole where the toolbar cuts it. */
function setTip(e, text) {
  setText(e, text);
  if (e.title !== text) e.title = text;
}

function setClass(e, base, extra) {
  const c = extra ? base + ' ' + extra : base;
  if (e.className !== c) e.className = c;
}

/** Runs the console in the current document (console.html). */
export function startConsole({ updateUrl = '', downloadUrl = '' } = {}) {
  let m = storedMachine();
  let count = 0;
  let link = 'wait';
  let layoutKey = '';
  const ui = {
    machineBox: $('tb-machine'), machine: $('machine-select'), name: $('data-name'), preset: $('preset-btn'),
    count: $('count-btn'), countWord: $('count-word'), chip: $('conn-chip'), ble: $('ble-btn'),
    phase: $('phase-chip'), editor: $('editor-btn'), obs: $('obs-btn'), msg: $('sb-msg'), port: $('sb-port'),
    pins: [...$('sb-pins').children], hint: $('sb-hint'), clock: $('sb-clock'),
  };
  const display = createDisplay($('display'), $('display-msg'), m);
  const rec = () => DC.M(m);

  // Every action's failure is an error notice with the core's message.
  const guard = (fn) => async (...args) => {
    try {
      await fn(...args);
    } catch (e) {
      UI.toast(e && e.message ? e.message : String(e), 'err');
    }
  };
  const cmd = (name, extra = {}) => api('/api/cmd', { m, cmd: name, ...extra });
  const layoutName = () => display.shown() || str(DC.info && DC.info.consoleLayout) || DEFAULT_LAYOUT;
  const fullscreen = () => {
    const p = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    if (p && p.catch) p.catch(() => UI.toast('全画面表示にできません', 'err'));
  };

  // Dialogs that follow the info while open (the connection dialog's status and tabs).
  const infoWatchers = new Set();
  const onInfoWhileOpen = (fn) => {
    infoWatchers.add(fn);
    return () => infoWatchers.delete(fn);
  };

  const ACTIONS = {
    new: () => openNewCount(m, rec()),
    ...dataActions({ machine: () => m, rec, count: () => count }),
    quit: () => quitCore(),
    editor: () => window.open('/editor?layout=' + encodeURIComponent(layoutName()), '_blank'),
    obs: () => openObs(layoutName(), ctName(rec())),
    fullscreen,
    ...maintActions(cmd, () => openMonitor(m)),
    settings: () => openSettings(m, rec),
    payoutSettings: () => openPayout(m, rec),
    comm: () => openComm(m, {
      info: () => DC.info, onInfo: onInfoWhileOpen,
      ble: { connect: (n, before) => pressBle(n, before), close: (n) => BLE.disconnect(n) },
    }),
    layoutSelect: () => openLayoutChoice(layoutName()),
    monitor: () => openMonitor(m),
    historyView: () => {
      const shown = m;
      openHistory(shown, () => DC.M(shown), (fn) => DC.onData(fn));
    },
    help: () => openHelp(),
    about: () => openAbout(DC.info),
  };
  const run = guard(async (action) => {
    if (LATER.has(action)) UI.toast(MSG_LATER);
    else if (ACTIONS[action]) await ACTIONS[action]();
  });
  const menubar = buildMenubar($('menubar'), run);
  const toggle = guard(() => cmd('toggle'));

  function refresh() {
    const r = rec();
    const s = statsOf(r);
    const running = s.running === true;
    setText(ui.countWord, countLabel(r));
    setClass(ui.count, 'tb-btn tb-count', running ? 'on' : '');
    ui.count.setAttribute('aria-pressed', running ? 'true' : 'false');
    setTip(ui.preset, presetText(r));
    if (document.activeElement !== ui.name) {
      const name = str(s.name) || str(settingsOf(r).name);
      if (ui.name.value !== name) ui.name.value = name;
    }
    if (link === 'wait') {
      setTip(ui.chip, 'ソフト本体に接続しています…');
      setClass(ui.chip, 'chip', '');
    } else {
      const chip = connChip(link === 'down' ? null : DC.info || {}, r, m, BLE.state(m));
      setTip(ui.chip, chip.text);
      setClass(ui.chip, 'chip', chip.style);
    }
    showBleButton(ui.ble, link === 'up' && usesBle(DC.info, m), m);
    const ph = phaseChip(r);
    setText(ui.phase, ph.text);
    setClass(ui.phase, 'chip phase', ph.style);
    ui.phase.hidden = ph.text === '';
    setText(ui.msg, statusMessage(r));
    setTip(ui.port, portText(r));
    pinLamps(r).forEach((on, i) => setClass(ui.pins[i], 'pin', on ? 'on' : ''));
    const title = pageTitle(r, DC.info);
    if (document.title !== title) document.title = title;
  }

  function select(next) {
    m = next;
    storeMachine(m);
    if (ui.machine.value !== String(m)) ui.machine.value = String(m);
    display.setMachine(m);
    refresh();
  }

  function rebuildSelector(n) {
    count = n;
    ui.machine.replaceChildren();
    for (const o of machineOptions(n)) {
      const opt = document.createElement('option');
      opt.value = o.value;
      opt.textContent = o.label;
      ui.machine.append(opt);
    }
    ui.machineBox.hidden = n <= 1;
    select(machineChoice(m, n));
  }

  DC.onInfo((info) => {
    link = info ? 'up' : 'down';
    document.body.dataset.link = link;
    if (info) {
      const n = machineCount(info);
      if (n !== count) rebuildSelector(n);
      const name = str(info.consoleLayout).trim() || DEFAULT_LAYOUT;
      const key = name + '\n' + layoutVerOf(info, name) + '\n' + layoutVerOf(info, DEFAULT_LAYOUT);
      if (key !== layoutKey) {
        layoutKey = key;
        display.show(name);
      }
    }
    refresh();
    for (const fn of [...infoWatchers]) fn(info);
  });
  DC.onData((ms) => {
    if (ms.includes(m)) refresh();
  });
  DC.onAlarm((msg) => {
    const t = alarmToast(msg, count);
    UI.toast(t.text, t.style, ALARM_MS);
    const tone = alarmTone(msg, settingsOf(DC.M(msg.m)));
    if (tone) SND.alarm(msg.m, tone);
  });

  ui.machine.addEventListener('change', () => select(machineChoice(ui.machine.value, count)));
  ui.name.addEventListener('change', guard(async () => {
    const name = dataName(ui.name.value);
    await api('/api/settings?m=' + m, { ...settingsOf(rec()), name });
  }));
  ui.name.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) ui.name.blur();
  });
  ui.count.addEventListener('click', toggle);
  ui.preset.addEventListener('click', () => run('machines'));
  ui.ble.addEventListener('click', () => pressBle(m));
  onBleChange((bm) => {
    if (bm === m) refresh();
  });
  ui.editor.addEventListener('click', () => run('editor'));
  ui.obs.addEventListener('click', () => run('obs'));

  document.addEventListener('keydown', (e) => {
    const a = document.activeElement;
    const focus = a && a !== document.body
      ? { tag: a.tagName, type: a.getAttribute('type') || '', editable: a.isContentEditable === true } : null;
    const action = consoleKey(e, { dialogOpen: UI.isOpen() || menubar.isOpen(), focus });
    if (!action) return;
    e.preventDefault();
    if (action === 'toggle') toggle();
    else if (action === 'fullscreen') fullscreen();
  });

  // A page loaded again (by the live store after a core update, or by hand) has had no click,
  // so the browser keeps its sound off until one comes: say so instead of staying silent.
  const nav = performance.getEntriesByType ? performance.getEntriesByType('navigation')[0] : null;
  const activated = navigator.userActivation ? navigator.userActivation.hasBeenActive : true;
  if (alarmsSilent(nav && nav.type, activated)) {
    setTip(ui.hint, MSG_SILENT);
    ui.hint.hidden = false;
    const wake = () => {
      ui.hint.hidden = true;
      removeEventListener('pointerdown', wake, true);
      removeEventListener('keydown', wake, true);
    };
    addEventListener('pointerdown', wake, true);
    addEventListener('keydown', wake, true);
  }

  SND.start(DC);
  buildBgmBar($('bgm-bar'));

  const tick = () => setText(ui.clock, clockCell());
  tick();
  setInterval(tick, 1000);
  refresh();

  checkForUpdate(updateUrl, downloadUrl, () => str(DC.info && DC.info.version) || str(DC.firstVersion));

  (async () => {
    try {
      await document.fonts.load('bold 20px "DSEG7 Classic"');
    } catch {
      // drawn with the fallback face, and fitted again when the face arrives
    }
    liveSource.connect();
  })();
  makeExtraLayout();
}
