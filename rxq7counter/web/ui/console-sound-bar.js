// The toolbar's music bar: a speaker that turns the music on and off, the music volume (live
// while moved, stored when let go) and the title scrolling as a marquee, or what keeps the music
// silent ("BGM オフ", "画面をクリックすると流れます", "曲がありません").
import { bgmVolume } from '../lib/sound-prefs.js';
import { marquee } from '../lib/sound-files.js';
import { el, setText } from './dom.js';
import { px } from './style.js';
import { SND } from './console-sound.js';

/** Builds the bar into `box` (the toolbar's #bgm-bar) and keeps it up to date. */
export function buildBgmBar(box) {
  const speaker = el('button', 'tb-bgm-btn');
  speaker.type = 'button';
  const slider = el('input', 'tb-bgm-vol');
  slider.type = 'range';
  slider.min = '0';
  slider.max = '100';
  slider.value = String(bgmVolume(SND.prefs));
  slider.title = 'BGM の音量';
  const title = el('span', 'tb-bgm-title');
  const track = el('span', 'tb-bgm-track');
  const copies = [el('span', 'tb-bgm-text'), el('span', 'tb-bgm-text')];
  track.append(...copies);
  title.append(track);
  box.replaceChildren(speaker, slider, title);
  box.hidden = false;

  speaker.addEventListener('click', () => SND.setBgmOn(!SND.bgm.on));
  slider.addEventListener('input', () => SND.setBgmVolume(Number(slider.value), false));
  slider.addEventListener('change', () => SND.setBgmVolume(Number(slider.value), true));

  let shown = null;
  function draw() {
    const bgm = SND.bgm;
    const on = bgm.on;
    setText(speaker, on ? '🔊' : '🔈');
    speaker.title = on ? 'BGM を止める' : 'BGM を流す';
    speaker.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (document.activeElement !== slider) slider.value = String(Math.round(bgm.volume * 100));
    const text = bgm.label();
    const scroll = bgm.status === 'play' || bgm.status === 'loading';
    box.dataset.bgm = bgm.status;
    const key = text + '\n' + scroll;
    if (key === shown) return;
    shown = key;
    title.title = text;
    setText(copies[0], text);
    setText(copies[1], scroll ? text : '');
    copies[1].hidden = !scroll;
    track.classList.remove('run');
    track.style.animationDuration = '';
    copies[0].style.paddingRight = '';
    if (!scroll || text === '') return;
    const m = marquee(title.clientWidth, copies[0].getBoundingClientRect().width);
    for (const c of copies) c.style.paddingRight = px(m.gap);
    track.style.animationDuration = m.seconds + 's';
    track.classList.add('run');
  }
  SND.bgm.onChange(draw);
  draw();
}
