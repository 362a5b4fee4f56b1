// The console's sound preferences in the browser's storage (text values), with their defaults,
// and the effective volume of a sound. A storage that is missing or refuses (private windows,
// storage switched off) is replaced by memory for the life of the page, so the sounds still
// follow the choices made on it.

import { num } from './values.js';

export const PREF = {
  master: 'kvr.sndVol',
  bgmOn: 'kvr.bgm.on',
  bgmVol: 'kvr.bgm.vol',
  bgmDir: 'kvr.bgm.dir',
};

/** The named sounds that have a volume of their own. */
export const VOLUME_KEYS = ['big', 'reg', 'countdown', 'opening', 'ending', 'se'];

/** The preference key of one named sound's volume. */
export const volumeKey = (key) => 'kvr.sndVol.' + key;

/**
 * A preference store over a Storage-like object (getItem, setItem, removeItem) or a function
 * that answers one (reading `localStorage` may itself throw). Reads and writes that fail fall
 * back to memory.
 */
export function prefStore(storage) {
  const mem = new Map();
  const backing = () => {
    try {
      return typeof storage === 'function' ? storage() : storage;
    } catch {
      return null;
    }
  };
  return {
    get(key) {
      if (mem.has(key)) return mem.get(key);
      try {
        const s = backing();
        const v = s ? s.getItem(key) : null;
        return typeof v === 'string' ? v : null;
      } catch {
        return null;
      }
    },
    set(key, value) {
      const v = String(value);
      try {
        const s = backing();
        if (!s) throw new Error('no storage');
        s.setItem(key, v);
        mem.delete(key);
      } catch {
        mem.set(key, v);
      }
    },
  };
}

/** A volume 0–100 from a stored text; `def` when missing or not a number. */
export function volumeOf(text, def) {
  if (text === null || text === undefined || String(text).trim() === '') return def;
  const n = num(text, def);
  return Math.round(Math.min(100, Math.max(0, n)));
}

// One stored text of a preference store ({ get }), null when there is none.
const read = (prefs, key) => {
  const v = prefs && typeof prefs.get === 'function' ? prefs.get(key) : null;
  return typeof v === 'string' ? v : null;
};

/** The master volume (default 80). */
export const masterVolume = (prefs) => volumeOf(read(prefs, PREF.master), 80);

/** One named sound's volume (default 100). */
export const keyVolume = (prefs, key) => volumeOf(read(prefs, volumeKey(key)), 100);

/** The music volume (default 40). */
export const bgmVolume = (prefs) => volumeOf(read(prefs, PREF.bgmVol), 40);

/** Whether music is on ("1"). */
export const bgmOn = (prefs) => read(prefs, PREF.bgmOn) === '1';

/** The music folder filter (empty: every file). */
export const bgmDir = (prefs) => read(prefs, PREF.bgmDir) || '';

/**
 * The effective volume 0..1 of a sound key: master ÷ 100 × (the key's own volume ÷ 100 for the
 * named keys; 1 for the payout classes).
 */
export function effectiveVolume(prefs, key) {
  const clamp = (v) => Math.min(1, Math.max(0, v));
  const master = clamp(masterVolume(prefs) / 100);
  const own = VOLUME_KEYS.includes(key) ? clamp(keyVolume(prefs, key) / 100) : 1;
  return clamp(master * own);
}
