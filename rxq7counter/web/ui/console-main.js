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
import { api } from './console-api.js';
import { createDisplay } from './console-display.js';
import { openAbout, openHelp, quitCore } from './console-info-dialogs.js';
import { buildMenubar } from './console-menubar.js';
import { openNewCount } from './console-newcount.js';
import { openObs } from './console-obs.js';
import { checkForUpdate } from './console-update.js';
import { setText } from './dom.js';
import { DC } from './live-store.js';
import { liveSource } from './live-source.js';
import { UI } from './toolkit.js';
// The console's sounds.
import { SND } from './console-sound.js';
import { buildBgmBar } from './console-sound-bar.js';
import { openSoundDialog } from './console-sound-dialog.js';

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
  const download = (type) => {
    const a = document.createElement('a');
    a.href = '/api/export?type=' + encodeURIComponent(type) + '&m=' + m;
    a.rel = 'noopener';
    document.body.append(a);
    a.click();
    a.remove();
  };
  const layoutName = () => display.shown() || str(DC.info && DC.info.consoleLayout) || DEFAULT_LAYOUT;
  const fullscreen = () => {
    const p = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    if (p && p.catch) p.catch(() => UI.toast('全画面表示にできません', 'err'));
  };

  const ACTIONS = {
    new: () => openNewCount(m, rec()),
    csvHistory: () => download('history'),
    csvGames: () => download('games'),
    csvPayout: () => download('payout'),
    print: () => window.print(),
    quit: () => quitCore(),
    editor: () => window.open('/editor?layout=' + encodeURIComponent(layoutName()), '_blank'),
    obs: () => openObs(layoutName(), ctName(rec())),
    sounds: () => openSoundDialog(m),
    fullscreen,
    connect: () => cmd('connect'),
    disconnect: () => cmd('disconnect'),
    devSend: async () => {
      await cmd('devSend');
      UI.toast('取得要求を送りました');
    },
    devClear: async () => {
      if (!await UI.confirm('RX-Q7本体のクリア', 'RX-Q7本体の累積カウンタを0にします。\n（このソフトの集計データは消えません）', 'クリア')) return;
      await cmd('devClear');
      UI.toast('クリア要求を送りました');
    },
    devVer: async () => {
      await cmd('devVer');
      UI.toast('バージョン確認を送りました');
    },
    countdownReset: async () => {
      await cmd('countdownReset');
      UI.toast('カウントダウンを初期値に戻しました');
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
      const chip = connChip(link === 'down' ? null : DC.info || {}, r, m);
      setTip(ui.chip, chip.text);
      setClass(ui.chip, 'chip', chip.style);
    }
    ui.ble.hidden = !(link === 'up' && usesBle(DC.info, m));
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
  ui.ble.addEventListener('click', () => {
    if (!navigator.bluetooth) UI.toast('BLE 接続できません：このブラウザはBLEに対応していません', 'err', 6000);
    else UI.toast(MSG_LATER);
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
}
