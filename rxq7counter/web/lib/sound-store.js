// The sound store: the sound files a player chose, kept per machine in the browser's database
// "kvr-sound" (object store "s"). Keys are machine + ":" + sound key; a value is { name, blob }
// or an empty object (a choice cleared). The five named sounds also have a shared entry under
// the key alone, used when the machine has none. The database itself is given by the page
// (`backend`); without one, or when it fails, choices live in memory for the page.

import { obj, str } from './values.js';

export const DB_NAME = 'kvr-sound';
export const DB_VERSION = 1;
export const DB_STORE = 's';

/** The named sounds. */
export const NAMED_KEYS = ['big', 'reg', 'countdown', 'opening', 'ending'];

/** Every sound key: the payout classes "0"…"16" and the named sounds. */
export const SOUND_KEYS = [...Array.from({ length: 17 }, (_, i) => String(i)), ...NAMED_KEYS];

/** The largest sound file accepted, in bytes. */
export const MAX_SOUND_BYTES = 30 * 1048576;

export const MSG_TOO_BIG = '30MB以下の音声ファイルを選んでください';

/** The file chooser's filter. */
export const SOUND_ACCEPT = '.mp3,.wav,.ogg,.m4a,audio/*';

/** The store key of a machine's sound. */
export const storeKey = (m, key) => m + ':' + key;

/** The refusal of a chosen file by its size, or "" when it is accepted. */
export function refuseFile(size) {
  return Number.isFinite(size) && size <= MAX_SOUND_BYTES ? '' : MSG_TOO_BIG;
}

/** True when an entry holds audio data. */
export const hasAudio = (e) => !!e && typeof e === 'object' && e.blob != null;

/**
 * A machine's set from the stored entries (a Map of store key → value): per sound key the
 * machine's entry (an empty object when cleared), else for the named keys the shared entry.
 * Keys without either are left out.
 */
export function machineSet(m, entries) {
  const set = {};
  if (!(entries instanceof Map)) return set;
  for (const key of SOUND_KEYS) {
    const own = entries.get(storeKey(m, key));
    if (own !== undefined) set[key] = obj(own);
    else if (NAMED_KEYS.includes(key) && entries.has(key)) set[key] = obj(entries.get(key));
  }
  return set;
}

/** The name shown for a set's entry, or "" when none is chosen. */
export const entryName = (e) => (hasAudio(e) ? str(e.name) : '');

/**
 * The store: `load(m)` answers the machine's set (cached until a commit for it); `commit(m,
 * pending)` writes each pending choice ({ name, blob } or null for "none"). `backend` has
 * `entries()` → Map and `put(key, value)`; both may reject.
 */
export class SoundStore {
  constructor(backend) {
    this.backend = backend || null;
    this.memory = new Map();
    this.cache = new Map();
  }

  async entries() {
    if (this.backend) {
      try {
        const stored = await this.backend.entries();
        return new Map([...stored, ...this.memory]);
      } catch { /* the database failed: what this page chose */ }
    }
    return new Map(this.memory);
  }

  async load(m) {
    if (!this.cache.has(m)) this.cache.set(m, this.entries().then((e) => machineSet(m, e)));
    return this.cache.get(m);
  }

  /** Writes the pending choices; rejects with the first write failure (the rest still tried). */
  async commit(m, pending) {
    let failure = null;
    for (const [key, choice] of Object.entries(obj(pending))) {
      const value = choice && choice.blob != null ? { name: str(choice.name), blob: choice.blob } : {};
      const k = storeKey(m, key);
      // Kept in memory as well: the page plays it even when the database fails to read later.
      this.memory.set(k, value);
      if (this.backend) {
        try {
          await this.backend.put(k, value);
        } catch (e) {
          failure = failure || e;
        }
      }
    }
    this.cache.delete(m);
    if (failure) throw failure;
  }
}
