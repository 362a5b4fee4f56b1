// The console's sounds (`SND`): stored sounds from the browser's database, beeps where none is
// stored, effect sounds from the core's SE folder, background music from its BGM folder, and the
// triggers that play them on live data, alarms and the 2-second timer (on the page clock,
// lib/page-clock.js, which tests may step). The decisions are lib/sound-*.js; this module owns
// the audio elements and the database.
import { bgmDir, bgmOn, bgmVolume, effectiveVolume, PREF, prefStore } from '../lib/sound-prefs.js';
import { BgmPlayer } from '../lib/sound-bgm.js';
import { filesIn, pickFile, soundUrl } from '../lib/sound-files.js';
import { DB_NAME, DB_STORE, DB_VERSION, hasAudio, SoundStore } from '../lib/sound-store.js';
import { SoundTriggers, TIMER_MS } from '../lib/sound-triggers.js';
import { settingsOf } from '../lib/machine-record.js';
import { now } from '../lib/page-clock.js';
import { arr, obj, str } from '../lib/values.js';
import { api } from './api.js';
import { UI } from './toolkit.js';

// The database "kvr-sound": entries() reads every key and value, put() writes one. Null when the
// browser has no IndexedDB (the store then keeps choices in memory).
function soundDb() {
  let idb = null;
  try {
    idb = window.indexedDB || null;
  } catch {
    idb = null;
  }
  if (!idb) return null;
  let opening = null;
  const open = () => {
    if (!opening) {
      opening = new Promise((resolve, reject) => {
        const req = idb.open(DB_NAME, DB_VERSION);
        req.onupgradeneeded = () => {
          if (!req.result.objectStoreNames.contains(DB_STORE)) req.result.createObjectStore(DB_STORE);
        };
        req.onsuccess = () => {
          const db = req.result;
          db.onversionchange = () => {
            db.close();
            opening = null;
          };
          db.onclose = () => { opening = null; };
          resolve(db);
        };
        req.onerror = () => reject(req.error || new Error('IndexedDB'));
        req.onblocked = () => reject(new Error('IndexedDB blocked'));
      });
      opening.catch(() => { opening = null; });
    }
    return opening;
  };
  const done = (req) => new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error || new Error('IndexedDB'));
  });
  return {
    async entries() {
      const db = await open();
      const st = db.transaction(DB_STORE, 'readonly').objectStore(DB_STORE);
      const [keys, values] = await Promise.all([done(st.getAllKeys()), done(st.getAll())]);
      return new Map(keys.map((k, i) => [String(k), values[i]]));
    },
    async put(key, value) {
      const db = await open();
      const tx = db.transaction(DB_STORE, 'readwrite');
      tx.objectStore(DB_STORE).put(value, key);
      await new Promise((resolve, reject) => {
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error || new Error('IndexedDB'));
        tx.onabort = () => reject(tx.error || new Error('IndexedDB'));
      });
    },
  };
}

// Stored sounds, each on an audio element of its own at its key's volume while it plays:
// `play(entry, key)` (false when the entry has no audio data), `follow()` the volumes again,
// `stop()` them all; `playing` holds { audio, key } of those playing.
function storedPlayer(vol) {
  const playing = new Set();
  function play(entry, key) {
    if (!hasAudio(entry)) return false;
    let url = '';
    try {
      url = URL.createObjectURL(entry.blob);
    } catch {
      return false;
    }
    const audio = new Audio(url);
    const item = { audio, key };
    const release = () => {
      if (!playing.delete(item)) return;
      URL.revokeObjectURL(url);
    };
    audio.volume = vol(key);
    audio.addEventListener('ended', release);
    audio.addEventListener('pause', release);
    playing.add(item);
    const p = audio.play();
    if (p && p.catch) p.catch(release); // refused or unplayable: silent
    return true;
  }
  return {
    playing,
    play,
    follow() {
      for (const { audio, key } of playing) audio.volume = vol(key);
    },
    stop() {
      for (const { audio } of [...playing]) audio.pause();
    },
  };
}

// Effect sounds from the core's SE folder, on one shared element: `files(dir)` of a folder
// choice (asked again each time; [] on failure), `play(dir)` a random one (its path, or "").
function effectPlayer(vol) {
  let audio = null;
  async function files(dir) {
    try {
      return filesIn(arr(obj(await api('/api/se')).files), dir);
    } catch {
      return [];
    }
  }
  async function play(dir) {
    const path = pickFile(await files(dir));
    if (!path) return '';
    if (!audio) audio = new Audio();
    audio.src = soundUrl('/se/', path);
    audio.volume = vol('se');
    const p = audio.play();
    if (p && p.catch) p.catch(() => {});
    return path;
  }
  return {
    files,
    play,
    follow() {
      if (audio) audio.volume = vol('se');
    },
    stop() {
      if (audio) audio.pause();
    },
  };
}

// The music waits for a real press after the browser refused to start it.
function onGesture(fn) {
  const once = (e) => {
    if (!e.isTrusted) return;
    removeEventListener('pointerdown', once, true);
    removeEventListener('keydown', once, true);
    fn();
  };
  addEventListener('pointerdown', once, true);
  addEventListener('keydown', once, true);
}

// Background music from the core's BGM folder on an element of its own, with the stored
// choices: `bgm` (the BgmPlayer), `setVolume(v, keep)`, `setOn(on)`, `setDir(dir)`.
function musicPlayer(prefs) {
  const audio = new Audio();
  const bgm = new BgmPlayer({
    list: async () => arr(obj(await api('/api/bgm')).files),
    play: (path, v) => {
      audio.src = soundUrl('/bgm/', path);
      audio.volume = v;
      return audio.play();
    },
    stop: () => {
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
    },
    onGesture,
    later: (fn, ms) => setTimeout(fn, ms),
    random: Math.random,
  });
  audio.addEventListener('ended', () => bgm.ended());
  audio.addEventListener('error', () => {
    if (bgm.on && audio.getAttribute('src')) bgm.failed();
  });
  bgm.volume = bgmVolume(prefs) / 100;
  bgm.dir = bgmDir(prefs);
  return {
    bgm,
    /** The music volume 0–100: live, and stored when `keep`. */
    setVolume(v, keep) {
      bgm.volume = Math.min(1, Math.max(0, v / 100));
      audio.volume = bgm.volume;
      if (keep) prefs.set(PREF.bgmVol, String(Math.round(v)));
      bgm.set(bgm.status); // the bar's slider follows
    },
    /** Music on or off, stored. */
    setOn(on) {
      prefs.set(PREF.bgmOn, on ? '1' : '0');
      return bgm.setOn(on);
    },
    /** The music folder, stored (a new track when on). */
    setDir(dir) {
      prefs.set(PREF.bgmDir, str(dir));
      return bgm.setDir(str(dir));
    },
  };
}

function createSounds() {
  const prefs = prefStore(() => window.localStorage);
  const store = new SoundStore(soundDb());
  const triggers = new SoundTriggers({ prefs });
  const vol = (key) => effectiveVolume(prefs, key);
  const stored = storedPlayer(vol);
  const effects = effectPlayer(vol);
  const music = musicPlayer(prefs);
  let live = null; // the live store, once started

  /** The fallback tones of a key at its volume. */
  const beep = (key) => UI.beep(key, vol(key));

  /** Plays the machine's stored sound for the key, else its beep. */
  async function alarm(m, key) {
    let set = {};
    try {
      set = await store.load(m);
    } catch { /* store error: the beep */ }
    if (!stored.play(set[key], key)) beep(key);
  }

  /** Plays the machine's stored sound of a payout class; nothing when none is stored. */
  async function payout(m, key) {
    try {
      stored.play((await store.load(m))[key], key);
    } catch { /* silent */ }
  }

  // What the triggers asked for, each kept from stopping the others.
  function perform(m, actions) {
    for (const a of actions) {
      try {
        if (a.what === 'payout') payout(m, a.key);
        else if (a.what === 'opening' || a.what === 'ending') alarm(m, a.what);
        else if (a.what === 'se') effects.play(str(settingsOf(live.M(m)).seDir));
      } catch { /* one sound's failure leaves the rest */ }
    }
  }

  function check(m) {
    try {
      perform(m, triggers.data(m, live.M(m)));
    } catch { /* damaged record: nothing to play */ }
  }

  function tick() {
    for (const m of [...live.machines.keys()]) {
      try {
        perform(m, triggers.tick(m, live.M(m), now()));
      } catch { /* damaged record */ }
    }
  }

  /**
   * Starts the sounds on a live store: every data message runs the triggers before the page
   * redraws (the store delivers redraws once a frame, the triggers see each message), the timers
   * run every 2 s, and the music starts when it was left on.
   */
  function start(liveStore) {
    if (live) return;
    live = liveStore;
    const handle = liveStore.handleData.bind(liveStore);
    liveStore.handleData = (data) => {
      const m = handle(data);
      if (m) check(m);
      return m;
    };
    setInterval(tick, TIMER_MS);
    if (bgmOn(prefs)) music.bgm.setOn(true);
  }

  return {
    prefs, store, bgm: music.bgm, vol, play: stored.play, beep, alarm, start, check,
    /** Volumes changed: playing sounds follow at once. */
    applyVolumes() {
      stored.follow();
      effects.follow();
    },
    stopAll() {
      stored.stop();
      effects.stop();
    },
    /** Plays a random effect sound of the folder; answers its path, or "" when there is none. */
    se: effects.play,
    /** The effect-sound files of a folder choice; [] on failure. */
    seFiles: effects.files,
    setBgmVolume: music.setVolume,
    setBgmOn: music.setOn,
    setBgmDir: music.setDir,
    /** The machine's stored set (cached until a commit). */
    load: (m) => store.load(m),
    /** Writes pending choices of machine m ({ key: { name, blob } or null }). */
    commit: (m, pending) => store.commit(m, pending),
    /** The stored sounds playing now. */
    live: stored.playing,
  };
}

/** The console's sounds (one per page). */
export const SND = createSounds();
