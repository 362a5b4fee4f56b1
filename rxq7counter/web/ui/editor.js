// The layout editor page (/editor): the editor's state — the layout and its name, the selection,
// undo and redo, the dirty flag, the zoom and the copy buffer — and everything that changes it:
// the top bar, the keyboard, saving, opening layouts and the edits the canvas, the palette, the
// layer list and the panel ask for.

import { align, bringToFront, distribute, sameSize, sendToBack } from '../lib/editor-arrange.js';
import { copiesOf, DUPLICATE_OFFSET, moveBy, newWidget, PASTE_OFFSET, typedBox } from '../lib/editor-edits.js';
import { keyAction } from '../lib/editor-keys.js';
import { keepExisting, selectAll, selectedWidgets } from '../lib/editor-selection.js';
import { UndoHistory } from '../lib/editor-undo.js';
import { layoutText, normalizeLayout } from '../lib/layout.js';
import { now } from '../lib/page-clock.js';
import { el } from './dom.js';
import { fetchLayout, listFonts, listImages, listLayouts, storeLayout, uploadImage } from './editor-api.js';
import { showObsDialog } from './editor-obs.js';
import { deleteLayout, exportLayout, importFile, newLayout, preview, saveAs } from './editor-ops.js';
import { EditorCanvas, ZOOMS } from './editor-canvas.js';
import { drawLayers } from './editor-layers.js';
import { buildPalette } from './editor-palette.js';
import { drawPanel, updatePanelBoxes } from './editor-panel.js';
import { liveSource } from './live-source.js';
import { UI } from './toolkit.js';

export const FIRST_CHOICE = 'OBS_下部バー';
export const STARTER_NAME = 'OBS_新しいレイアウト';

const $ = (id) => document.getElementById(id);

function isTextField(e) {
  if (!e || !e.tagName) return false;
  if (e.isContentEditable) return true;
  if (e.tagName === 'TEXTAREA' || e.tagName === 'SELECT') return true;
  if (e.tagName !== 'INPUT') return false;
  return !['checkbox', 'radio', 'button', 'submit', 'range', 'color', 'file'].includes(e.type);
}

class Editor {
  constructor() {
    this.layout = null;
    this.name = '';
    this.names = [];
    this.sel = [];
    this.history = new UndoHistory();
    this.dirty = false;
    this.zoomChoice = 0;
    this.gridOn = true;
    this.buffer = [];
    this.fonts = [];
    this.images = [];
    this.previewMachine = 1;
    this.canvas = new EditorCanvas(this, $('canvas'));
  }

  ctName() {
    const m = liveSource.machine(this.layout ? this.layout.machine : 1);
    return (m && m.settings && typeof m.settings.ctName === 'string' && m.settings.ctName) || 'CT';
  }

  snapshot() {
    return JSON.stringify(this.layout);
  }

  // ---------------------------------------------------------------------------------------------
  // Showing the state

  setDirty(on) {
    this.dirty = on;
    $('dirty').hidden = !on;
    document.body.dataset.dirty = on ? '1' : '0';
  }

  drawTools() {
    $('undo').disabled = !this.history.canUndo;
    $('redo').disabled = !this.history.canRedo;
  }

  /** Everything drawn again: the stage rebuilt when `rebuild`, else the widgets placed again. */
  render(rebuild) {
    if (rebuild) this.canvas.build();
    else {
      this.canvas.reposition();
      this.canvas.drawMarks();
    }
    this.drawSide();
  }

  drawSide(fresh) {
    drawLayers(this, $('layers'));
    drawPanel(this, $('panel'), fresh);
    this.drawTools();
  }

  /** A new selection; `quiet` while a rubber band runs (the panel follows at its end). */
  setSelection(sel, quiet) {
    this.sel = keepExisting(sel, this.layout.widgets);
    this.canvas.drawMarks();
    drawLayers(this, $('layers'));
    if (!quiet) drawPanel(this, $('panel'));
  }

  /** The boxes changed under the mouse: the typed fields follow. */
  boxesChanged() {
    updatePanelBoxes(this, $('panel'));
  }

  // ---------------------------------------------------------------------------------------------
  // Edits

  /**
   * Runs one edit: `fn` changes the layout and gives false when nothing changed. The state
   * before it goes to the undo stack (for continuous edits only after a pause, see UndoHistory).
   */
  change(fn, { continuous = false, rebuild = false } = {}) {
    if (!this.layout) return false;
    const before = this.snapshot();
    if (fn() === false) return false;
    this.history.edit(before, now(), continuous);
    this.setDirty(true);
    this.sel = keepExisting(this.sel, this.layout.widgets);
    this.render(rebuild);
    return true;
  }

  /** A move or resize by the mouse ended: its starting state is one undo step. */
  dragDone(before) {
    this.history.edit(before, now(), false);
    this.setDirty(true);
    this.drawSide();
  }

  selected() {
    return selectedWidgets(this.sel, this.layout.widgets);
  }

  /** Focuses the panel's field of a property of the selected widget, where the panel has one. */
  focusProp(key) {
    const f = $('panel').querySelector('[data-prop="' + key + '"]');
    if (f) f.focus();
  }

  addWidget(type, cx, cy) {
    if (!this.layout) return;
    let w = null;
    this.change(() => {
      w = newWidget(this.layout, type, cx, cy);
      this.layout.widgets.push(w);
    }, { rebuild: true });
    if (w) this.setSelection([w.id]);
  }

  appendCopies(copies) {
    if (!copies.length) return;
    this.change(() => { this.layout.widgets.push(...copies); }, { rebuild: true });
    this.setSelection(copies.map((c) => c.id));
  }

  copy() {
    const ws = this.selected();
    if (ws.length) this.buffer = JSON.parse(JSON.stringify(ws));
  }

  paste() {
    if (!this.buffer.length) return;
    const copies = copiesOf(this.layout, this.buffer, PASTE_OFFSET);
    // The next paste lands another step further, so repeated pastes do not pile up unseen.
    this.buffer = JSON.parse(JSON.stringify(copies));
    this.appendCopies(copies);
  }

  duplicate() {
    this.appendCopies(copiesOf(this.layout, this.selected(), DUPLICATE_OFFSET));
  }

  deleteSelected() {
    const gone = new Set(this.sel);
    if (!gone.size) return;
    this.change(() => {
      this.layout.widgets = this.layout.widgets.filter((w) => !gone.has(w.id));
    }, { rebuild: true });
  }

  order(where) {
    this.change(() => (where === 'front' ? bringToFront : sendToBack)(this.layout.widgets, this.selected()));
  }

  alignSel(how) {
    this.change(() => align(this.selected(), how, this.layout));
  }

  distributeSel(axis) {
    this.change(() => distribute(this.selected(), axis));
  }

  sameSizeSel(side) {
    this.change(() => sameSize(this.selected(), side), { rebuild: true });
  }

  toggleHidden(id) {
    const w = this.layout.widgets.find((x) => x.id === id);
    if (!w) return;
    this.change(() => {
      if (w.hidden === true) delete w.hidden;
      else w.hidden = true;
    });
  }

  /** A typed X, Y, width or height of the one selected widget (rounded; sides at least 8). */
  typeBox(key, text) {
    const ws = this.selected();
    if (ws.length !== 1) return;
    const w = ws[0];
    const v = typedBox(key, text);
    const changed = this.change(() => {
      if (w[key] === v) return false;
      w[key] = v;
      return true;
    }, { continuous: true });
    if (changed) this.canvas.redraw(w.id);
    updatePanelBoxes(this, $('panel'));
    const input = $('panel').querySelector('input[name="' + key + '"]');
    if (input) input.value = String(w[key]);
  }

  arrow(dx, dy) {
    const ws = this.selected();
    if (!ws.length) return;
    this.change(() => moveBy(ws, dx, dy), { continuous: true });
    updatePanelBoxes(this, $('panel'));
  }

  widget(id) {
    return this.layout ? this.layout.widgets.find((w) => w.id === id) || null : null;
  }

  /** "プレビューの台": the machine the stage shows for widgets without their own. */
  setPreviewMachine(m) {
    this.previewMachine = m >= 1 && m <= 4 ? m : 1;
    $('preview-m').value = String(this.previewMachine);
    this.canvas.setMachine(this.previewMachine);
  }

  /** Uploads a picture; its address, or "" after an error toast. */
  async upload(file) {
    try {
      const url = await uploadImage(file);
      await this.loadImages();
      UI.toast('画像を追加しました');
      return url;
    } catch (e) {
      UI.toast(e.message, 'err');
      return '';
    }
  }

  async loadFonts() {
    try {
      this.fonts = await listFonts();
    } catch {
      this.fonts = [];
    }
    if (this.layout && this.sel.length === 1) this.drawSide(true);
  }

  async loadImages() {
    try {
      this.images = await listImages();
    } catch {
      // the list of uploads stays as it was
    }
  }

  restore(text) {
    this.layout = normalizeLayout(JSON.parse(text), this.name);
    this.sel = keepExisting(this.sel, this.layout.widgets);
    this.setDirty(true);
    this.render(true);
    this.drawSide(true);
  }

  undo() {
    const s = this.history.undo(this.snapshot());
    if (s !== null) this.restore(s);
  }

  redo() {
    const s = this.history.redo(this.snapshot());
    if (s !== null) this.restore(s);
  }

  // ---------------------------------------------------------------------------------------------
  // Layouts

  fillSelect() {
    const s = $('layout');
    const names = this.names.includes(this.name) || !this.name ? this.names : [...this.names, this.name];
    s.replaceChildren(...names.map((n) => {
      const o = el('option', '', n);
      o.value = n;
      return o;
    }));
    s.value = this.name;
  }

  /** Reads the list of stored layouts again; false when the core did not answer it. */
  async refreshList() {
    let ok = true;
    try {
      this.names = await listLayouts();
    } catch (e) {
      UI.toast('レイアウトの一覧を読み込めません（' + e.message + '）', 'err');
      ok = false;
    }
    this.fillSelect();
    return ok;
  }

  setAddress() {
    history.replaceState(null, '', '/editor?layout=' + encodeURIComponent(this.name));
  }

  /** Shows a layout document under a name: selection and both stacks cleared, not dirty. */
  show(doc, name) {
    this.name = name;
    this.layout = normalizeLayout(doc, name);
    this.sel = [];
    this.history.clear();
    this.setDirty(false);
    this.setAddress();
    this.fillSelect();
    this.canvas.setMachine(this.layout.machine);
    this.previewMachine = this.layout.machine;
    $('preview-m').value = String(this.layout.machine);
    this.render(true);
    this.drawSide(true);
    document.body.dataset.opened = name;
  }

  /** Opens a stored layout; when dirty, asks first. A layout that fails to open changes nothing. */
  async open(name) {
    if (this.dirty) {
      const ok = await UI.confirm('未保存の変更', '保存していない変更があります。破棄して開きますか？', '破棄して開く');
      if (!ok) {
        this.fillSelect();
        return false;
      }
    }
    let doc;
    try {
      doc = await fetchLayout(name);
    } catch (e) {
      doc = e;
    }
    if (!doc || typeof doc !== 'object' || Array.isArray(doc) || doc instanceof Error) {
      const why = doc instanceof Error ? '（' + doc.message + '）' : '（レイアウトのJSONではありません）';
      UI.toast('レイアウト「' + name + '」を読み込めません' + why, 'err');
      this.fillSelect();
      return false;
    }
    this.show(doc, name);
    return true;
  }

  /**
   * Stores a document under a name, then `shown(saved)` with the name the core stored it under
   * (its own name rule decides it); false after an error toast. The list is read again.
   */
  async store(name, doc, shown) {
    let saved;
    try {
      saved = await storeLayout(name, layoutText(doc));
    } catch (e) {
      UI.toast(e.message, 'err');
      return false;
    }
    await this.refreshList();
    shown(saved);
    UI.toast('保存しました：' + saved);
    document.body.dataset.saves = String(Number(document.body.dataset.saves || 0) + 1);
    return true;
  }

  async save() {
    if (!this.layout) return;
    await this.store(this.name, this.layout, (saved) => {
      if (saved !== this.name) {
        this.renamed(saved);
        return;
      }
      this.setDirty(false);
      this.setAddress();
    });
  }

  /** The open layout was saved under another name: it is that layout now. */
  renamed(name) {
    this.name = name;
    this.layout.name = name;
    this.setDirty(false);
    this.setAddress();
    this.fillSelect();
    this.drawSide(true);
    document.body.dataset.opened = name;
  }

  // ---------------------------------------------------------------------------------------------
  // Keys

  key(e) {
    const focus = document.activeElement;
    const k = keyAction(e, { dialog: UI.isOpen(), textField: isTextField(focus) });
    // Ctrl/Cmd+S never opens the browser's own save dialog, not even over a dialog of ours.
    if (!k && (e.ctrlKey || e.metaKey) && !e.isComposing && (e.code === 'KeyS' || /^s$/i.test(e.key))) e.preventDefault();
    if (!k || !this.layout) return;
    // Arrow keys on a focused slider move the slider, not the widget.
    if (k.action === 'move' && focus && focus.tagName === 'INPUT' && focus.type === 'range') return;
    e.preventDefault();
    switch (k.action) {
      case 'save':
        // The field being typed in counts: its change is committed before the layout is saved.
        if (focus && isTextField(focus)) focus.dispatchEvent(new Event('change', { bubbles: true }));
        this.save();
        break;
      case 'undo': this.undo(); break;
      case 'redo': this.redo(); break;
      case 'selectAll': this.setSelection(selectAll(this.layout.widgets)); break;
      case 'copy': this.copy(); break;
      case 'paste': this.paste(); break;
      case 'duplicate': this.duplicate(); break;
      case 'delete': this.deleteSelected(); break;
      case 'deselect': this.setSelection([]); break;
      case 'move': this.arrow(k.dx, k.dy); break;
      default: break;
    }
  }
}

function wireTopBar(ed) {
  const zoom = $('zoom');
  zoom.replaceChildren(...ZOOMS.map(([v, label]) => {
    const o = el('option', '', label);
    o.value = String(v);
    return o;
  }));
  zoom.value = '0';
  zoom.addEventListener('change', () => {
    ed.zoomChoice = Number(zoom.value) || 0;
    ed.canvas.applyZoom();
  });
  const grid = $('grid');
  grid.checked = true;
  grid.addEventListener('change', () => {
    ed.gridOn = grid.checked;
    ed.canvas.drawGrid();
  });
  $('save').addEventListener('click', () => ed.save());
  $('undo').addEventListener('click', () => ed.undo());
  $('redo').addEventListener('click', () => ed.redo());
  const pm = $('preview-m');
  for (let m = 1; m <= 4; m++) {
    const o = el('option', '', m + '台目');
    o.value = String(m);
    pm.append(o);
  }
  pm.addEventListener('change', () => ed.setPreviewMachine(Number(pm.value)));
  $('new').addEventListener('click', () => newLayout(ed));
  $('saveas').addEventListener('click', () => saveAs(ed));
  $('delete').addEventListener('click', () => deleteLayout(ed));
  $('export').addEventListener('click', () => exportLayout(ed));
  $('preview').addEventListener('click', () => preview(ed));
  $('obs').addEventListener('click', () => { if (ed.layout) showObsDialog(ed); });
  const file = $('import-file');
  $('import').addEventListener('click', () => file.click());
  file.addEventListener('change', () => {
    const f = file.files && file.files[0];
    file.value = '';
    if (f) importFile(ed, f);
  });
  $('layout').addEventListener('change', () => {
    const name = $('layout').value;
    if (name !== ed.name) ed.open(name);
  });
}

/** Runs the editor in the current document (editor.html). */
export async function startEditor() {
  const ed = new Editor();
  window.kvrEditor = ed; // reachable from the developer tools
  buildPalette(ed, $('palette'));
  wireTopBar(ed);
  document.addEventListener('keydown', (e) => ed.key(e));
  window.addEventListener('beforeunload', (e) => {
    if (!ed.dirty) return undefined;
    e.preventDefault();
    e.returnValue = '';
    return '';
  });
  try {
    await document.fonts.load('bold 20px "DSEG7 Classic"');
  } catch {
    // drawn with the fallback face, and fitted again when the face arrives
  }
  liveSource.connect();
  ed.loadFonts();
  ed.loadImages();
  const listed = await ed.refreshList();
  const asked = new URLSearchParams(location.search).get('layout') || '';
  const first = [asked, FIRST_CHOICE].find((n) => n && ed.names.includes(n)) || ed.names[0];
  if (first && await ed.open(first)) {
    document.body.dataset.ready = '1';
    return ed;
  }
  if (listed && !ed.names.length) {
    ed.show({ name: STARTER_NAME, width: 1920, height: 1080, bg: 'transparent', widgets: [] }, STARTER_NAME);
    await ed.save();
  } else if (!ed.layout) {
    // The stored layouts do not open, or their list did not come: an empty layout under the
    // starter name, saved only when asked, so nothing stored is written over unseen.
    ed.show({ width: 1920, height: 1080, bg: 'transparent', widgets: [] }, STARTER_NAME);
  }
  document.body.dataset.ready = '1';
  return ed;
}
