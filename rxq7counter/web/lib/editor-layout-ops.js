// The layout-level choices of the editor: canvas sizes, the "新しいレイアウト" dialog's
// choices and the document it starts, and the preview window's size.

/** The size buttons of the layout panel. */
export const LAYOUT_SIZES = [[1920, 1080], [1280, 720], [1600, 900], [1080, 1920], [420, 1080]];

/** The sizes the new-layout dialog offers. */
export const NEW_SIZES = [
  [1920, 1080, '1920×1080（フルHD）'], [1280, 720, '1280×720（HD）'], [1080, 1920, '1080×1920（縦長）'],
  [420, 1080, '420×1080（サイドパネル）'], [1600, 900, '1600×900（操作画面向け）'],
];

/** The background a non-transparent layout gets. */
export const SOLID_BG = '#202020';

export const NEW_DEFAULT_NAME = 'OBS_新しいレイアウト';

/**
 * The document a new layout starts from: a deep copy of `current` under the new name, or an
 * empty canvas of the chosen size and background with grid 10 and machine 1.
 */
export function newLayoutDoc(choice, current) {
  const { name, width, height, transparent, copy } = choice && typeof choice === 'object' ? choice : {};
  if (copy && current) return { ...JSON.parse(JSON.stringify(current)), name };
  return { version: 1, name, width, height, bg: transparent ? 'transparent' : SOLID_BG, machine: 1, grid: 10, widgets: [] };
}

/** A typed canvas side: a whole number, at least 16. */
export function canvasSide(text, fallback) {
  const n = Math.round(Number(text));
  return Number.isFinite(n) ? Math.max(16, n) : fallback;
}

/** A typed grid spacing: a whole number, at least 0. */
export function gridValue(text) {
  const n = Math.round(Number(text));
  return Number.isFinite(n) ? Math.max(0, n) : 0;
}

/** The preview window's size: the layout's, limited to the screen's available size. */
export function previewSize(layout, availWidth, availHeight) {
  const L = layout && typeof layout === 'object' ? layout : {};
  const w = Math.max(1, Math.min(Number(L.width) || 1920, availWidth || Infinity));
  const h = Math.max(1, Math.min(Number(L.height) || 1080, availHeight || Infinity));
  return { width: Math.round(w), height: Math.round(h) };
}
