// The editor's requests to the core, through the pages' request function (ui/api.js): the stored
// layouts, the installed fonts and the uploaded pictures.
import { api } from './api.js';

const enc = encodeURIComponent;

/** Said when a save's answer names no stored layout. */
export const MSG_NO_SAVED_NAME = '保存したレイアウトの名前が返りませんでした';
/** Said when an upload's answer names no address. */
export const MSG_NO_UPLOAD_URL = 'アップロードした画像のアドレスが返りませんでした';

/** The names of the stored layouts. */
export async function listLayouts() {
  const names = await api('/api/layouts');
  return Array.isArray(names) ? names.filter((n) => typeof n === 'string') : [];
}

/** A stored layout document (parsed, not yet normalised). */
export function fetchLayout(name) {
  return api('/api/layout?name=' + enc(name));
}

/**
 * Stores a layout's text under a name; gives the name the core stored it under (its own name
 * rule may change what was typed), or throws when the answer names none.
 */
export async function storeLayout(name, text) {
  const ans = await api('/api/layout?name=' + enc(name), text);
  if (!ans || typeof ans.saved !== 'string' || ans.saved === '') throw new Error(MSG_NO_SAVED_NAME);
  return ans.saved;
}

/** Whether a layout is stored under the name the core makes of `name` (false when unsure). */
export function layoutExists(name) {
  return api('/api/layout?name=' + enc(name), undefined, 'HEAD').then(() => true, () => false);
}

/** Removes a stored layout. */
export function removeLayout(name) {
  return api('/api/layout?name=' + enc(name), undefined, 'DELETE');
}

/** The installed fonts ({ family, ja }). */
export async function listFonts() {
  const fonts = await api('/api/fonts');
  return Array.isArray(fonts) ? fonts.filter((f) => f && typeof f.family === 'string') : [];
}

/** The uploaded pictures' paths below the pictures folder. */
export async function listImages() {
  const list = await api('/api/images');
  return Array.isArray(list) ? list.filter((p) => typeof p === 'string') : [];
}

/** Uploads a picture file as the form file "file"; gives the address the core answers. */
export async function uploadImage(file) {
  const form = new FormData();
  form.append('file', file, file.name);
  const data = await api('/api/upload', form);
  if (!data || typeof data.url !== 'string') throw new Error(MSG_NO_UPLOAD_URL);
  return data.url;
}
