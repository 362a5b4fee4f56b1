// Effect sounds and music are files of the core's SE and BGM folders: filtering the listed
// paths by the chosen folder, picking one, their addresses and titles, the folder choices of
// the settings and the title marquee's timing.

import { arr, str } from './values.js';

const files = (list) => arr(list).filter((f) => typeof f === 'string' && f !== '');

/**
 * The files of a folder choice: "" every file, "/" the files directly in the top folder,
 * otherwise the files below that folder.
 */
export function filesIn(list, dir) {
  const d = str(dir);
  const all = files(list);
  if (d === '') return all;
  if (d === '/') return all.filter((f) => !f.includes('/'));
  const prefix = d.replace(/\/+$/, '') + '/';
  return all.filter((f) => f.startsWith(prefix));
}

/**
 * A random file of the list other than `current` (the only file when there is one); "" for an
 * empty list. `random` gives 0 ≤ x < 1.
 */
export function pickFile(list, current = '', random = Math.random) {
  const all = files(list);
  if (all.length === 0) return '';
  const others = all.length > 1 ? all.filter((f) => f !== current) : all;
  const x = typeof random === 'function' ? Number(random()) : Math.random();
  const i = Math.min(others.length - 1, Math.max(0, Math.floor((Number.isFinite(x) ? x : 0) * others.length)));
  return others[i];
}

/** The address of a listed file below "/se/" or "/bgm/": each path element percent-encoded. */
export function soundUrl(prefix, path) {
  return prefix + str(path).split('/').map(encodeURIComponent).join('/');
}

/** A music title: the file name without its folder and extension. */
export function titleOf(path) {
  const name = str(path).split('/').pop();
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The folders that hold the listed files (every level), sorted. */
export function foldersOf(list) {
  const set = new Set();
  for (const f of files(list)) {
    const parts = f.split('/');
    for (let i = 1; i < parts.length; i++) set.add(parts.slice(0, i).join('/'));
  }
  return [...set].sort();
}

/**
 * The folder select's options [{ value, label }]: every file, the top folder only, each folder
 * found in the paths, and the stored folder marked missing when no file lies there any more.
 * `kind` "se" or "bgm" chooses the top folder's words.
 */
export function folderChoices(list, stored, kind) {
  const out = [
    { value: '', label: 'すべて（サブフォルダも含む）' },
    { value: '/', label: kind === 'bgm' ? 'BGM フォルダ直下の曲だけ' : 'SE フォルダ直下だけ' },
  ];
  const dirs = foldersOf(list);
  for (const d of dirs) out.push({ value: d, label: d + '（フォルダ）' });
  const s = str(stored);
  if (s !== '' && s !== '/' && !dirs.includes(s)) out.push({ value: s, label: s + '（見つかりません）' });
  return out;
}

/**
 * The title marquee: the text shown twice with a gap, scrolled by half its width in
 * (text width + gap) ÷ 40 seconds. Widths in px.
 */
export function marquee(barWidth, textWidth) {
  const gap = Math.max(32, Math.round(barWidth - 0.6 * textWidth));
  return { gap, seconds: (textWidth + gap) / 40 };
}
