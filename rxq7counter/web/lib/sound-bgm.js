// Background music: a random track of the chosen BGM folder, the next one when it ends, another
// a second after a playback error, and the wait for a press on the page when the browser
// refuses to start audio without one. The page gives the player and the clock:
//   list()          → Promise of the listed paths (/api/bgm `files`)
//   play(path, vol) → Promise; rejects with an error named "NotAllowedError" when the browser
//                     wants a gesture first, with anything else when the track cannot play
//   stop()          stops and unloads the track
//   onGesture(fn)   calls fn once at the next pointer or key press on the page
//   later(fn, ms)   a timer
//   random()        0 ≤ x < 1

import { filesIn, pickFile, titleOf } from './sound-files.js';

export const MSG_BGM_OFF = 'BGM オフ';
export const MSG_BGM_WAIT = '画面をクリックすると流れます';
export const MSG_BGM_NONE = '曲がありません';

/** How long after a playback error the next track is tried, in ms. */
export const RETRY_MS = 1000;

export class BgmPlayer {
  constructor(io) {
    this.io = io;
    this.on = false;
    this.dir = '';
    this.volume = 0.4;
    this.current = '';
    this.count = 0;
    this.status = 'off'; // off | loading | play | wait | none
    this.run = 0; // raised at every start and stop: answers of older runs are dropped
    this.listeners = new Set();
  }

  onChange(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  set(status) {
    this.status = status;
    for (const fn of [...this.listeners]) fn(this);
  }

  /** What the bar shows instead of, or as, the title. */
  label() {
    if (this.status === 'play' || this.status === 'loading') return this.current ? titleOf(this.current) : '';
    if (this.status === 'wait') return MSG_BGM_WAIT;
    if (this.status === 'none') return MSG_BGM_NONE;
    return MSG_BGM_OFF;
  }

  /** Turns the music on (a new track) or off (stopped and unloaded). */
  setOn(on) {
    if (on) {
      this.on = true;
      return this.next();
    }
    this.on = false;
    this.run++;
    this.current = '';
    this.io.stop();
    this.set('off');
    return Promise.resolve();
  }

  /** Another folder: a new track when the music is on. */
  setDir(dir) {
    this.dir = dir || '';
    return this.on ? this.next() : Promise.resolve();
  }

  /** The files of the chosen folder (fetched again each time); [] when the list fails. */
  async files() {
    try {
      const list = filesIn(await this.io.list(), this.dir);
      this.count = list.length;
      return list;
    } catch {
      this.count = 0;
      return [];
    }
  }

  /** Plays a new random track. */
  async next() {
    const run = ++this.run;
    this.set('loading');
    const list = await this.files();
    if (run !== this.run || !this.on) return;
    const path = pickFile(list, this.current, this.io.random);
    if (!path) {
      this.current = '';
      this.io.stop();
      this.set('none');
      return;
    }
    this.current = path;
    await this.start(run, path);
  }

  async start(run, path) {
    this.set('loading');
    try {
      await this.io.play(path, this.volume);
      if (run === this.run) this.set('play');
    } catch (e) {
      // An interrupted start (another track or a stop came first) is no failure.
      if (run !== this.run || !this.on || (e && e.name === 'AbortError')) return;
      if (e && e.name === 'NotAllowedError') {
        this.set('wait');
        this.io.onGesture(() => {
          if (run === this.run && this.on) this.start(run, path);
        });
      } else {
        this.failed(run);
      }
    }
  }

  /** The track ended: the next one. */
  ended() {
    if (this.on) this.next();
  }

  /** The track failed while playing: the next one after a second. */
  failed(run = this.run) {
    if (!this.on) return;
    this.io.later(() => {
      if (run === this.run && this.on) this.next();
    }, RETRY_MS);
  }
}
