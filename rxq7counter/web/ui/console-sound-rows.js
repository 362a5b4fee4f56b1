// The sound rows of a settings dialog: the effect-sound folder with its test, stop, volume and
// folder buttons; the pickers of the opening, ending, BIG, REG and countdown-end sounds with
// their volumes and the master volume; the music switch, folder, volume, folder and next-track
// buttons with the music's info line. Picked sounds wait in a pending list until the dialog is
// saved (`commit`); volumes of sounds are stored as soon as they move; the music choices are
// stored at `commit`, and `cancel` gives the music its stored volume back.
import { bgmDir, bgmVolume, keyVolume, masterVolume, PREF, volumeKey } from '../lib/sound-prefs.js';
import { filesIn, folderChoices } from '../lib/sound-files.js';
import { entryName, refuseFile, SOUND_ACCEPT } from '../lib/sound-store.js';
import { arr, obj, str } from '../lib/values.js';
import { api as coreApi } from './api.js';
import { el, setText } from './dom.js';
import { SND } from './console-sound.js';
import { UI as toolkit } from './toolkit.js';

/** The named sounds of the settings dialog with their labels. */
export const NAMED_ROWS = [
  ['opening', 'オープニング'], ['ending', 'エンディング'], ['big', 'BIG'], ['reg', 'REG'], ['countdown', 'カウントダウン終了'],
];

const button = (text, title) => {
  const b = el('button', 'snd-btn', text);
  b.type = 'button';
  if (title) b.title = title;
  return b;
};

// A volume slider 0–100 behind the word "音量".
function slider(value, title) {
  const box = el('label', 'snd-volbox', '音量');
  const s = el('input', 'snd-vol');
  box.append(s);
  s.box = box;
  s.type = 'range';
  s.min = '0';
  s.max = '100';
  s.value = String(value);
  s.title = title;
  return s;
}

function row(label, ...controls) {
  const r = el('div', 'snd-row');
  r.append(el('span', 'snd-label', label), ...controls);
  return r;
}

function fillSelect(select, options, value) {
  select.replaceChildren();
  for (const o of options) {
    const opt = el('option', '', o.label);
    opt.value = o.value;
    select.append(opt);
  }
  select.value = value;
}

/**
 * The pickers of machine m: `picker(key, defaultLabel)` makes one ("標準の音" where the beep is
 * the default, "なし" where nothing plays); `commit()` writes the pending choices (a failure is
 * an error notice) and `cancel()` forgets them.
 */
export function soundPickers(m, UI) {
  let pending = {};
  let set = {};
  const views = [];
  const redraw = () => views.forEach((v) => v());
  const ready = SND.store.load(m).then((s) => { set = s; redraw(); }, () => {});

  function picker(key, defaultLabel) {
    const named = defaultLabel !== 'なし';
    const box = el('span', 'snd-pick');
    box.dataset.sound = key;
    let file = null; // the chooser's input, made for each choice outside the dialog
    const choose = button('音を選ぶ…');
    const test = button('▶', '試しに鳴らす');
    const stop = button('■', '止める');
    const clear = button('×', '音を外す');
    const name = el('span', 'snd-name');
    const view = () => {
      const chosen = Object.prototype.hasOwnProperty.call(pending, key) ? entryName(pending[key]) : entryName(set[key]);
      setText(name, chosen || defaultLabel);
      name.title = chosen || defaultLabel;
      name.classList.toggle('none', !chosen);
    };
    views.push(view);
    view();
    choose.addEventListener('click', () => {
      if (file) file.remove();
      file = el('input', 'snd-file');
      file.type = 'file';
      file.accept = SOUND_ACCEPT;
      file.hidden = true;
      file.addEventListener('change', () => picked(file), { once: true });
      document.body.append(file);
      file.click();
    });
    const picked = (input) => {
      const f = input.files && input.files[0];
      input.remove();
      if (file === input) file = null;
      if (!f) return;
      const refusal = refuseFile(f.size);
      if (refusal) {
        UI.toast(refusal, 'err');
        return;
      }
      pending[key] = { name: f.name, blob: f };
      view();
      SND.stopAll();
      SND.play(pending[key], key);
    };
    test.addEventListener('click', () => {
      SND.stopAll();
      const choice = Object.prototype.hasOwnProperty.call(pending, key) ? pending[key] : set[key];
      if (!SND.play(choice, key) && named) SND.beep(key);
    });
    stop.addEventListener('click', () => SND.stopAll());
    clear.addEventListener('click', () => {
      pending[key] = null;
      view();
    });
    box.append(choose, test);
    if (named) box.append(stop);
    box.append(clear, name);
    if (named) {
      const vol = slider(keyVolume(SND.prefs, key), '音量');
      vol.addEventListener('input', () => {
        SND.prefs.set(volumeKey(key), vol.value);
        SND.applyVolumes();
      });
      box.append(vol.box);
    }
    return box;
  }

  async function commit() {
    const choices = pending;
    pending = {};
    if (Object.keys(choices).length === 0) return;
    try {
      await SND.store.commit(m, choices);
    } catch (e) {
      UI.toast('サウンドを保存できません：' + (e && e.message ? e.message : String(e)), 'err', 6000);
    }
    set = await SND.store.load(m).catch(() => set);
    redraw();
  }

  return { picker, commit, cancel: () => { pending = {}; }, ready };
}

/** The master volume slider (stored as it moves), for a dialog's own place such as a header. */
export function buildMasterVolume(container) {
  const master = slider(masterVolume(SND.prefs), '全体の音量');
  master.addEventListener('input', () => {
    SND.prefs.set(PREF.master, master.value);
    SND.applyVolumes();
  });
  container.append(master.box);
  return master;
}

/**
 * The sound cell of payout class n in the payout dialog: a picker whose default is "なし" (no
 * beep). `ctx`: { m, UI? }. Answers { commit() } for the dialog's saving.
 */
export function buildPayoutSoundCell(td, n, ctx = {}) {
  const pickers = soundPickers(ctx.m, ctx.UI || toolkit);
  const pick = pickers.picker(String(n), 'なし');
  pick.classList.add('small');
  td.append(pick);
  return { commit: () => pickers.commit(), cancel: () => pickers.cancel() };
}

/**
 * Builds the sound rows into `container`. `ctx`: { m, settings (the machine's settings as the
 * dialog opened: `seDir` is read from it and the folder chosen is written back), api?, UI? }
 * (the console's request function and toolkit unless given). Answers { commit() (on saving the
 * dialog: the picked sounds, the effect-sound folder when it changed — posted by itself — and
 * the music choices), cancel() (on cancelling or closing it), values() ({ seDir }) }.
 */
export function buildSoundRows(container, ctx = {}) {
  const m = ctx.m;
  const api = typeof ctx.api === 'function' ? ctx.api : coreApi;
  const UI = ctx.UI && typeof ctx.UI.toast === 'function' ? ctx.UI : toolkit;
  const settings = ctx.settings && typeof ctx.settings === 'object' ? ctx.settings : {};
  const startDir = str(settings.seDir);
  const toastErr = (e) => UI.toast(e && e.message ? e.message : String(e), 'err');
  const pickers = soundPickers(m, UI);
  const box = el('div', 'snd-rows');
  box.append(el('div', 'snd-head', '効果音・BGMの設定'));

  // Effect sounds.
  let seList = [];
  const seDir = el('select', 'snd-dir');
  seDir.dataset.key = 'seDir';
  const seCount = el('span', 'snd-count');
  const seTest = button('▶', '効果音を1つ鳴らす');
  const seStop = button('■', '止める');
  const seVol = slider(keyVolume(SND.prefs, 'se'), '効果音の音量');
  const seOpen = button('フォルダを開く');
  const seShow = () => setText(seCount, filesIn(seList, seDir.value).length + '個');
  fillSelect(seDir, folderChoices([], str(settings.seDir), 'se'), str(settings.seDir));
  api('/api/se').then((r) => {
    seList = arr(obj(r).files);
    fillSelect(seDir, folderChoices(seList, str(settings.seDir), 'se'), str(settings.seDir));
    seShow();
  }, () => seShow());
  seDir.addEventListener('change', () => {
    settings.seDir = seDir.value;
    seShow();
  });
  seTest.addEventListener('click', async () => {
    SND.stopAll();
    const path = await SND.se(seDir.value);
    if (path) UI.toast('効果音：' + path);
    else UI.toast('このフォルダに効果音がありません', 'err');
  });
  seStop.addEventListener('click', () => SND.stopAll());
  seVol.addEventListener('input', () => {
    SND.prefs.set(volumeKey('se'), seVol.value);
    SND.applyVolumes();
  });
  seOpen.addEventListener('click', async () => {
    try {
      const r = obj(await api('/api/se/open', {}));
      UI.toast('SE フォルダを開きました：' + str(r.dir));
    } catch (e) {
      toastErr(e);
    }
  });
  box.append(row('効果音', seDir, seCount, seTest, seStop, seVol.box, seOpen));

  // The named sounds and the master volume.
  for (const [key, label] of NAMED_ROWS) box.append(row(label + 'の音', pickers.picker(key, '標準の音')));
  const whole = row('全体');
  buildMasterVolume(whole);
  box.append(whole);

  // Music, shared by all machines.
  let bgmList = [];
  const storedDir = bgmDir(SND.prefs);
  const storedVol = bgmVolume(SND.prefs);
  const onBox = el('input');
  onBox.type = 'checkbox';
  onBox.checked = SND.bgm.on;
  const onLabel = el('label', 'snd-check');
  onLabel.append(onBox, document.createTextNode('BGM を流す（BGM フォルダの曲をランダムに再生）'));
  const bgmSel = el('select', 'snd-dir');
  bgmSel.dataset.key = 'bgmDir';
  const bgmVol = slider(storedVol, 'BGM の音量');
  const bgmOpen = button('フォルダを開く');
  const bgmNext = button('次の曲');
  const info = el('div', 'snd-info');
  const showInfo = () => {
    const n = filesIn(bgmList, bgmSel.value).length;
    const cur = SND.bgm.on && SND.bgm.current ? '　再生中：' + SND.bgm.current : '　（停止中）';
    setText(info, n + '曲' + cur);
  };
  const loadBgm = async () => {
    bgmList = arr(obj(await api('/api/bgm')).files);
    return bgmList;
  };
  fillSelect(bgmSel, folderChoices([], storedDir, 'bgm'), storedDir);
  loadBgm().then(() => {
    fillSelect(bgmSel, folderChoices(bgmList, storedDir, 'bgm'), storedDir);
    showInfo();
  }, () => showInfo());
  bgmSel.addEventListener('change', showInfo);
  bgmVol.addEventListener('input', () => SND.setBgmVolume(Number(bgmVol.value), false));
  bgmOpen.addEventListener('click', async () => {
    try {
      const r = obj(await api('/api/bgm/open', {}));
      UI.toast('BGM フォルダを開きました：' + str(r.dir));
    } catch (e) {
      toastErr(e);
    }
  });
  bgmNext.addEventListener('click', async () => {
    if (SND.bgm.on) {
      SND.bgm.next();
      return;
    }
    let n = 0;
    try {
      await loadBgm();
      n = filesIn(bgmList, bgmSel.value).length;
    } catch { /* counted as none */ }
    showInfo();
    if (n > 0) UI.toast('再生する曲は ' + n + ' 曲です');
    else UI.toast('再生する曲がありません', 'err');
  });
  const off = SND.bgm.onChange(() => {
    if (!container.isConnected) off();
    else showInfo();
  });
  showInfo();
  const music = el('div', 'snd-group');
  music.append(el('div', 'snd-head', 'BGM（この操作画面で流れます・全台共通）'), row('', onLabel),
    row('BGM フォルダ', bgmSel, bgmVol.box, bgmOpen, bgmNext), info);
  box.append(music);
  container.append(box);

  let done = false;
  return {
    values: () => ({ seDir: seDir.value }),
    async commit() {
      if (done) return;
      // Only the folder: the settings endpoint keeps every key a body leaves out. A failure
      // keeps the dialog open with the rows as they are, for another try.
      if (seDir.value !== startDir) await api('/api/settings?m=' + m, { seDir: seDir.value });
      done = true;
      off();
      settings.seDir = seDir.value;
      await pickers.commit();
      SND.setBgmVolume(Number(bgmVol.value), true);
      if (bgmSel.value !== bgmDir(SND.prefs)) await SND.setBgmDir(bgmSel.value);
      if (onBox.checked !== SND.bgm.on) await SND.setBgmOn(onBox.checked);
    },
    cancel() {
      if (done) return;
      done = true;
      off();
      pickers.cancel();
      SND.setBgmVolume(storedVol, false);
    },
  };
}
