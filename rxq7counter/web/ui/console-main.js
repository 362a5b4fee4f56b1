// The operator console at "/": the frame around the console layout (menu bar, toolbar, status
// bar), live from the shared event stream. It shows the selected machine (kept in the browser),
// starts and stops counting, switches machines, clears the count, lists the overlay addresses and
// announces alarms. Texts come from lib/console-*.js; this module only wires them to the page.
import { ALARM_MS, alarmsSilent, alarmToast, alarmTone, MSG_SILENT } from '../lib/console-alarm.js';
import { consoleKey } from '../lib/console-keys.js';
import { LATER, MSG_LATER } from '../lib/console-menus.js';
import {
  clockCell, connChip, connOf, countLabel, dataName, MACHINE_KEY, machineChoice, machineCount, machineOptions,
  pageTitle, phaseChip, pinLamps, portText, presetText, statusMessage, usesBle,
} from '../lib/console-toolbar.js';
import { lastLineCell, lastLineOf } from '../lib/link-health.js';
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
import { openObsControl } from './console-obs-control.js';
import { createOverview } from './console-overview.js';
import { createWelcome, startDemo } from './console-welcome.js';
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

// Every action's failure is an error notice with the core's message.
const guard = (fn) => async (...args) => {
  try {
    await fn(...args);
  } catch (e) {
    UI.toast(e && e.message ? e.message : String(e), 'err');
  }
};

function toggleFullscreen() {
  const p = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
  if (p && p.catch) p.catch(() => UI.toast('全画面表示にできません', 'err'));
}

// The elements of the frame that change.
function frameElements() {
  return {
    machineBox: $('tb-machine'), machine: $('machine-select'), name: $('data-name'), preset: $('preset-btn'),
    count: $('count-btn'), countWord: $('count-word'), chip: $('conn-chip'), ble: $('ble-btn'),
    phase: $('phase-chip'), editor: $('editor-btn'), obs: $('obs-btn'), msg: $('sb-msg'), port: $('sb-port'),
    pins: [...$('sb-pins').children], hint: $('sb-hint'), clock: $('sb-clock'), age: $('sb-age'),
  };
}

/**
 * The console's state: the selected machine `m`, the machine count, the link ("wait", "up",
 * "down"), what the display was last asked to show, the frame's elements, the display and the
 * dialogs that follow the info while open.
 */
function newConsole() {
  const m = storedMachine();
  return {
    m, count: 0, link: 'wait', layoutKey: '', ui: frameElements(),
    display: createDisplay($('display'), $('display-msg'), m), infoWatchers: new Set(), overview: null,
  };
}

const recOf = (c) => DC.M(c.m);
const layoutNameOf = (c) => c.display.shown() || str(DC.info && DC.info.consoleLayout) || DEFAULT_LAYOUT;
const cmdOf = (c) => (name, extra = {}) => api('/api/cmd', { m: c.m, cmd: name, ...extra });

// What every menu item and toolbar button runs, for the machine selected when it runs.
function consoleActions(c) {
  const rec = () => recOf(c);
  const onInfoWhileOpen = (fn) => {
    c.infoWatchers.add(fn);
    return () => c.infoWatchers.delete(fn);
  };
  return {
    new: () => openNewCount(c.m, rec()),
    ...dataActions({ machine: () => c.m, rec, count: () => c.count }),
    quit: () => quitCore(),
    editor: () => window.open('/editor?layout=' + encodeURIComponent(layoutNameOf(c)), '_blank'),
    historyCalendar: () => window.open('/history', '_blank'),
    obs: () => openObs(layoutNameOf(c), ctName(rec()), Math.max(1, c.count)),
    obsControl: () => openObsControl(),
    fullscreen: toggleFullscreen,
    overview: () => c.overview.toggle(),
    demo: () => startDemo(DC.info),
    ...maintActions(cmdOf(c), () => openMonitor(c.m)),
    settings: () => openSettings(c.m, rec),
    payoutSettings: () => openPayout(c.m, rec),
    comm: () => openComm(c.m, {
      info: () => DC.info, onInfo: onInfoWhileOpen,
      ble: { connect: (n, before) => pressBle(n, before), close: (n) => BLE.disconnect(n) },
    }),
    layoutSelect: () => openLayoutChoice(layoutNameOf(c)),
    monitor: () => openMonitor(c.m),
    historyView: () => {
      const shown = c.m;
      openHistory(shown, () => DC.M(shown), (fn) => DC.onData(fn, (m) => m === shown));
    },
    help: () => openHelp(),
    about: () => openAbout(DC.info),
  };
}

// The connection chip: a wait before the first info, else the link of the selected machine.
function drawChip(c, r) {
  const { ui, link, m } = c;
  if (link === 'wait') {
    setTip(ui.chip, 'ソフト本体に接続しています…');
    setClass(ui.chip, 'chip', '');
    return;
  }
  const chip = connChip(link === 'down' ? null : DC.info || {}, r, m, BLE.state(m));
  setTip(ui.chip, chip.text);
  setClass(ui.chip, 'chip', chip.style);
}

// The time since the selected machine's last line, a warning past the link's silence limit.
function drawLastLine(c) {
  const r = recOf(c);
  const status = c.link === 'up' ? str(connOf(DC.info, c.m).status) || str((r && r.conn || {}).status) : '';
  const cell = lastLineCell(lastLineOf(DC.info, r, c.m), status, Date.now());
  setText(c.ui.age, cell.text);
  setClass(c.ui.age, 'sb-cell sb-age', cell.warn ? 'warn' : '');
  c.ui.age.hidden = cell.text === '';
}

// The toolbar, the status bar and the title, from the selected machine's record.
function refreshFrame(c) {
  const { ui } = c;
  const r = recOf(c);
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
  drawChip(c, r);
  showBleButton(ui.ble, c.link === 'up' && usesBle(DC.info, c.m), c.m);
  const ph = phaseChip(r);
  setText(ui.phase, ph.text);
  setClass(ui.phase, 'chip phase', ph.style);
  ui.phase.hidden = ph.text === '';
  setText(ui.msg, statusMessage(r));
  setTip(ui.port, portText(r));
  pinLamps(r).forEach((on, i) => setClass(ui.pins[i], 'pin', on ? 'on' : ''));
  drawLastLine(c);
  const title = pageTitle(r, DC.info);
  if (document.title !== title) document.title = title;
}

function selectMachine(c, next) {
  c.m = next;
  storeMachine(c.m);
  if (c.ui.machine.value !== String(c.m)) c.ui.machine.value = String(c.m);
  c.display.setMachine(c.m);
  if (c.overview) c.overview.select(c.m);
  refreshFrame(c);
}

function rebuildSelector(c, n) {
  const { ui } = c;
  c.count = n;
  ui.machine.replaceChildren();
  for (const o of machineOptions(n)) {
    const opt = document.createElement('option');
    opt.value = o.value;
    opt.textContent = o.label;
    ui.machine.append(opt);
  }
  ui.machineBox.hidden = n <= 1;
  selectMachine(c, machineChoice(c.m, n));
}

// An info (null when the stream failed): the link, the machine count, the console layout again
// when its name, its version or the fallback's changed, and the dialogs that follow it.
function takeInfo(c, info) {
  c.link = info ? 'up' : 'down';
  document.body.dataset.link = c.link;
  if (info) {
    const n = machineCount(info);
    if (n !== c.count) rebuildSelector(c, n);
    const name = str(info.consoleLayout).trim() || DEFAULT_LAYOUT;
    const key = name + '\n' + layoutVerOf(info, name) + '\n' + layoutVerOf(info, DEFAULT_LAYOUT);
    if (key !== c.layoutKey) {
      c.layoutKey = key;
      c.display.show(name);
    }
  }
  refreshFrame(c);
  if (c.overview) c.overview.redraw();
  if (c.welcome) c.welcome.follow(info);
  for (const fn of [...c.infoWatchers]) fn(info);
}

function announceAlarm(c, msg) {
  const t = alarmToast(msg, c.count);
  UI.toast(t.text, t.style, ALARM_MS);
  const tone = alarmTone(msg, settingsOf(DC.M(msg.m)));
  if (tone) SND.alarm(msg.m, tone);
}

function followLive(c) {
  DC.onInfo((info) => takeInfo(c, info));
  DC.onData((ms) => {
    if (ms.includes(c.m)) refreshFrame(c);
    if (ms.some((m) => m <= c.count)) c.overview.redraw();
  }, (m) => m === c.m || (c.overview.isShown() && m <= c.count));
  DC.onAlarm((msg) => announceAlarm(c, msg));
  onBleChange((bm) => {
    if (bm === c.m) refreshFrame(c);
  });
}

function wireToolbar(c, run, toggle) {
  const { ui } = c;
  ui.machine.addEventListener('change', () => selectMachine(c, machineChoice(ui.machine.value, c.count)));
  ui.name.addEventListener('change', guard(async () => {
    const name = dataName(ui.name.value);
    await api('/api/settings?m=' + c.m, { ...settingsOf(recOf(c)), name });
  }));
  ui.name.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) ui.name.blur();
  });
  ui.count.addEventListener('click', toggle);
  ui.preset.addEventListener('click', () => run('machines'));
  ui.ble.addEventListener('click', () => pressBle(c.m));
  ui.editor.addEventListener('click', () => run('editor'));
  ui.obs.addEventListener('click', () => run('obs'));
}

function wireKeys(menubar, toggle) {
  document.addEventListener('keydown', (e) => {
    const a = document.activeElement;
    const focus = a && a !== document.body
      ? { tag: a.tagName, type: a.getAttribute('type') || '', editable: a.isContentEditable === true } : null;
    const action = consoleKey(e, { dialogOpen: UI.isOpen() || menubar.isOpen(), focus });
    if (!action) return;
    e.preventDefault();
    if (action === 'toggle') toggle();
    else if (action === 'fullscreen') toggleFullscreen();
  });
}

// A page loaded again (by the live store after a core update, or by hand) has had no click,
// so the browser keeps its sound off until one comes: say so instead of staying silent.
function hintWhileSilent(hint) {
  const nav = performance.getEntriesByType ? performance.getEntriesByType('navigation')[0] : null;
  const activated = navigator.userActivation ? navigator.userActivation.hasBeenActive : true;
  if (!alarmsSilent(nav && nav.type, activated)) return;
  setTip(hint, MSG_SILENT);
  hint.hidden = false;
  const wake = () => {
    hint.hidden = true;
    removeEventListener('pointerdown', wake, true);
    removeEventListener('keydown', wake, true);
  };
  addEventListener('pointerdown', wake, true);
  addEventListener('keydown', wake, true);
}

function startClock(cell, more) {
  const tick = () => {
    setText(cell, clockCell());
    more();
  };
  tick();
  setInterval(tick, 1000);
}

// The stream is joined once the segment face is there (or failed), so the first drawing fits it.
async function connectLive() {
  try {
    await document.fonts.load('bold 20px "DSEG7 Classic"');
  } catch {
    // drawn with the fallback face, and fitted again when the face arrives
  }
  liveSource.connect();
}

/** Runs the console in the current document (console.html). */
export function startConsole({ updateUrl = '', downloadUrl = '' } = {}) {
  const c = newConsole();
  c.overview = createOverview($('overview'), $('overview-btn'), {
    rec: (m) => DC.M(m), info: () => (c.link === 'down' ? null : DC.info || {}), count: () => Math.max(1, c.count),
  }, (m) => selectMachine(c, machineChoice(m, c.count)));
  c.overview.select(c.m);
  const actions = consoleActions(c);
  const run = guard(async (action) => {
    if (LATER.has(action)) UI.toast(MSG_LATER);
    else if (actions[action]) await actions[action]();
  });
  const menubar = buildMenubar($('menubar'), run);
  c.welcome = createWelcome($('display'), run);
  const toggle = guard(() => cmdOf(c)('toggle'));
  followLive(c);
  wireToolbar(c, run, toggle);
  wireKeys(menubar, toggle);
  hintWhileSilent(c.ui.hint);
  SND.start(DC);
  buildBgmBar($('bgm-bar'));
  startClock(c.ui.clock, () => drawLastLine(c));
  refreshFrame(c);
  checkForUpdate(updateUrl, downloadUrl, () => str(DC.info && DC.info.version) || str(DC.firstVersion));
  connectLive();
  makeExtraLayout();
}
