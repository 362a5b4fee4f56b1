// The settings dialog ("集計の設定…") of the selected machine: every plain settings field, the
// pin map with the live input lamps, the alarm check boxes, and the sound store's rows from
// ui/console-sound-rows.js. Saving posts the whole record to /api/settings.
import {
  ALARM_NOTE, ALARM_ROWS, EFFECT_ROWS, fieldValue, MSG_SAVED, PIN_CHOICES, PIN_NOTE, PIN_ROLES,
  SETTINGS_SECTIONS, settingsTitle, settingsToSave,
} from '../lib/console-settings.js';
import { pinLamps } from '../lib/console-toolbar.js';
import { settingsOf } from '../lib/machine-record.js';
import { arr } from '../lib/values.js';
import { api } from './api.js';
import { check, input, row, section, select } from './console-settings-form.js';
import { buildSoundRows } from './console-sound-rows.js';
import { buildSettingTable } from './console-setting-table.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

function control(f, s) {
  const v = fieldValue(s, f.key);
  if (f.kind === 'check') return check(f.key, f.label, v === true);
  if (f.kind === 'choice') return select(f.key, f.options, v);
  if (f.kind === 'text') return input(f.key, 'text', v, { maxlength: f.max });
  return input(f.key, 'number', v, { min: f.min, max: f.max, step: f.step || (f.kind === 'float' ? 'any' : 1) });
}

function countRow(parent, r, s) {
  const box = check(r.key, r.label, s[r.key] === true);
  if (!r.nKey) return parent.append(box);
  const n = input(r.nKey, 'number', fieldValue(s, r.nKey), { min: 1, step: 1 });
  n.className = 'cs-n';
  const line = el('div', 'cs-line');
  line.append(box, n);
  return parent.append(line);
}

/** Opens the dialog for machine m; `rec()` gives the machine's live record. */
export function openSettings(m, rec) {
  const s = settingsOf(rec());
  const body = el('div', 'cs-dialog');
  body.dataset.dialog = 'settings';
  for (const [i, sec] of SETTINGS_SECTIONS.entries()) {
    const box = section(body, sec.section, sec.note);
    for (const f of sec.fields) {
      if (f.kind === 'check') box.append(control(f, s));
      else row(box, f.label, control(f, s));
    }
    if (i === 0) {
      const pins = section(body, '入力の割り当て（J1 の 3〜5 番ピン）', PIN_NOTE);
      const map = arr(s.pinMap);
      PIN_ROLES.forEach((role, k) => {
        const sel = select('pin' + k, PIN_CHOICES, map.length === 3 ? map[k] : [3, 4, 5][k]);
        sel.dataset.pin = String(k);
        row(pins, role, sel);
      });
      const lamps = el('span', 'cs-lamps');
      const cells = ['3番', '4番', '5番'].map((t) => el('span', 'cs-lamp', t));
      lamps.append(...cells);
      row(pins, '今の入力', lamps);
      const paint = () => pinLamps(rec()).forEach((on, k) => { cells[k].className = on ? 'cs-lamp on' : 'cs-lamp'; });
      paint();
      body.lampTimer = setInterval(paint, 300);
    }
  }
  const table = buildSettingTable(body, rec);
  body.estimateTimer = setInterval(table.refresh, 1000);
  const alarms = section(body, 'アラーム音（この操作画面で鳴ります）', ALARM_NOTE);
  for (const r of ALARM_ROWS) countRow(alarms, r, s);
  for (const r of EFFECT_ROWS) countRow(alarms, r, s);
  // The sound store's rows (effect folder, the sounds and their volume, BGM) follow the plain
  // fields; `ctx.dialog` is the dialog's body for a section of their own.
  const store = el('div', 'cs-sounds');
  store.dataset.soundRows = '';
  alarms.append(store);
  const sounds = buildSoundRows(store, { m, settings: s, dialog: body }) || {};

  let saved = false;
  UI.open(settingsTitle(m), body, [
    { label: 'キャンセル' },
    {
      label: '保存', style: 'primary',
      fn: async (b) => {
        const form = {};
        for (const e of b.querySelectorAll('[data-key]')) {
          if (e.closest('[data-sound-rows]')) continue;
          form[e.dataset.key] = e.type === 'checkbox' ? e.checked : e.value;
        }
        form.pinMap = [0, 1, 2].map((k) => b.querySelector('[data-pin="' + k + '"]').value);
        // The record as it is now (the stream may have changed it since the dialog opened).
        const out = settingsToSave(settingsOf(rec()), form);
        if (out.error) {
          UI.toast(out.error, 'err');
          return false;
        }
        for (const k of ['pin0', 'pin1', 'pin2']) delete out.settings[k];
        const t = table.read();
        if (t.error) {
          UI.toast(t.error, 'err');
          return false;
        }
        out.settings.settingTable = t.table;
        await api('/api/settings?m=' + m, out.settings);
        if (typeof sounds.commit === 'function') await sounds.commit();
        saved = true;
        UI.toast(MSG_SAVED);
        return true;
      },
    },
  ], {
    onClose: () => {
      clearInterval(body.lampTimer);
      clearInterval(body.estimateTimer);
      if (!saved && typeof sounds.cancel === 'function') sounds.cancel();
    },
  });
}
