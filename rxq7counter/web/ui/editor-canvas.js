// The editor's canvas: the layout on a stage in editor mode, scaled by the zoom, with an overlay
// of marks above it (grid, the widget under the mouse, selection boxes, the eight handles and
// the size tag, the rubber band, guide lines) and the mouse: selecting, moving with snapping and
// guides, resizing, the rubber band, and dropping palette items.

import { bandBox, bandHits, hitTest } from '../lib/editor-hit.js';
import { HANDLES, resizeBox } from '../lib/editor-resize.js';
import { bandSelect, pressSelect, selectedWidgets } from '../lib/editor-selection.js';
import { moveTarget } from '../lib/editor-snap.js';
import { fitZoom, gridSpacing } from '../lib/editor-zoom.js';
import { widgetType } from '../lib/widget-types.js';
import { el } from './dom.js';
import { createWidget, MAX_SIDE, positionWidget, Stage, updateWidget } from './stage.js';
import { px } from './style.js';

/** The data type of a palette item being dragged; it carries the widget type's key. */
export const DRAG_TYPE = 'text/x-rxq7';

/** The zoom choices: 0 fits the canvas to the window. */
export const ZOOMS = [[0, '画面に合わせる'], [0.25, '25%'], [0.5, '50%'], [0.75, '75%'], [1, '100%'], [1.5, '150%'], [2, '200%']];

const DRAG_START = 2; // screen pixels before a press becomes a drag
const GUIDE_TOL = 6; // screen pixels
const SVG = 'http://www.w3.org/2000/svg';
// The canvas as the stage shows it: a layout's sides are bounded there, so here too.
const side = (v) => Math.max(1, Math.min(MAX_SIDE, Number(v) || 1));

function svg(tag, attrs) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  return e;
}

/** The canvas of editor `ed` inside `host` (a scrolling element). */
export class EditorCanvas {
  constructor(ed, host) {
    this.ed = ed;
    this.host = host;
    this.factor = 1;
    this.drag = null;
    this.hover = null;
    this.band = null;
    this.guides = [];
    const pad = el('div', 'ed-pad');
    this.world = el('div', 'ed-world');
    this.stageHost = el('div', 'ed-stagehost');
    this.overlay = el('div', 'ed-overlay');
    this.gridSvg = svg('svg', { class: 'ed-grid', width: '100%', height: '100%' });
    this.marks = el('div', 'ed-marks');
    this.overlay.append(this.gridSvg, this.marks);
    this.world.append(this.stageHost, this.overlay);
    pad.append(this.world);
    host.append(pad);
    this.stage = new Stage(this.stageHost, { editor: true, machine: 0 });

    host.addEventListener('mousedown', (e) => this.press(e));
    host.addEventListener('mousemove', (e) => { if (!this.drag) this.hoverAt(e); });
    host.addEventListener('dblclick', (e) => {
      const p = this.toLayout(e.clientX, e.clientY);
      const hit = this.layout ? hitTest(this.layout.widgets, p.x, p.y) : null;
      if (hit && hit.type === 'label') ed.focusProp('text');
    });
    host.addEventListener('mouseleave', () => { if (!this.drag) this.setHover(null); });
    this.onMove = (e) => this.dragTo(e);
    this.onUp = (e) => this.release(e);
    host.addEventListener('dragover', (e) => {
      if (e.dataTransfer && Array.from(e.dataTransfer.types || []).includes(DRAG_TYPE)) {
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }
    });
    host.addEventListener('drop', (e) => {
      const type = e.dataTransfer ? e.dataTransfer.getData(DRAG_TYPE) : '';
      if (!widgetType(type)) return;
      e.preventDefault();
      const p = this.toLayout(e.clientX, e.clientY);
      ed.addWidget(type, p.x, p.y);
    });
    window.addEventListener('resize', () => { if (this.ed.zoomChoice === 0) this.applyZoom(); });
  }

  get layout() {
    return this.ed.layout;
  }

  /** Puts the layout on the stage (every widget built again) and redraws the marks. */
  build() {
    const L = this.layout;
    this.stage.setLayout(L);
    this.world.classList.toggle('checker', L.bg === 'transparent' || L.bg === '');
    this.hover = null;
    this.applyZoom();
  }

  /** The zoom factor for the choice: the factor itself, or for 0 the one that fits the window. */
  fitZoom() {
    const L = this.layout;
    return fitZoom(this.host.clientWidth, this.host.clientHeight, side(L.width), side(L.height));
  }

  applyZoom() {
    const L = this.layout;
    if (!L) return;
    this.factor = this.ed.zoomChoice > 0 ? this.ed.zoomChoice : this.fitZoom();
    this.world.style.width = px(side(L.width) * this.factor);
    this.world.style.height = px(side(L.height) * this.factor);
    this.stageHost.style.transform = 'scale(' + this.factor + ')';
    this.drawGrid();
    this.drawMarks();
  }

  drawGrid() {
    const step = gridSpacing(this.layout.grid, this.factor, this.ed.gridOn);
    this.gridSvg.replaceChildren();
    if (!step) return;
    const pat = svg('pattern', { id: 'ed-grid-cell', width: step, height: step, patternUnits: 'userSpaceOnUse' });
    pat.append(svg('path', { d: `M ${step} 0 L 0 0 0 ${step}`, fill: 'none', stroke: 'rgba(255,255,255,0.12)', 'stroke-width': 1, 'shape-rendering': 'crispEdges' }));
    const defs = svg('defs', {});
    defs.append(pat);
    this.gridSvg.append(defs, svg('rect', { width: '100%', height: '100%', fill: 'url(#ed-grid-cell)' }));
  }

  /** A point of the page (client coordinates) in layout pixels. */
  toLayout(clientX, clientY) {
    const r = this.world.getBoundingClientRect();
    return { x: (clientX - r.left) / this.factor, y: (clientY - r.top) / this.factor };
  }

  /** The layout pixels of the visible canvas's centre (where a clicked palette item goes). */
  visibleCentre() {
    const r = this.host.getBoundingClientRect();
    const w = this.world.getBoundingClientRect();
    const cx = (Math.max(r.left, w.left) + Math.min(r.right, w.right)) / 2;
    const cy = (Math.max(r.top, w.top) + Math.min(r.bottom, w.bottom)) / 2;
    return this.toLayout(cx, cy);
  }

  /** Places the widgets again (positions, sizes, order, visibility) without drawing them. */
  reposition(ids) {
    for (const item of this.stage.items) if (!ids || ids.includes(item.w.id)) positionWidget(item);
  }

  /** Makes one widget's element again from its record and draws it at once, forced. */
  rebuildWidget(id) {
    const st = this.stage;
    const i = st.items.findIndex((it) => it.w.id === id);
    const w = this.layout && this.layout.widgets.find((x) => x.id === id);
    if (i < 0 || !w) return this.redraw(id);
    const item = createWidget(w, st.opts);
    st.items[i].el.replaceWith(item.el);
    st.items[i] = item;
    positionWidget(item);
    updateWidget(item, st.source.machine(st.machineOf(w)), true);
    st.syncClock();
    return undefined;
  }

  /** The machine shown by widgets without their own (the preview machine); all drawn again. */
  setMachine(m) {
    this.stage.opts.machine = m;
    if (this.layout) this.stage.refresh(null, true);
  }

  /** Places and draws one widget again at once, forced. */
  redraw(id) {
    const item = this.stage.find(id);
    if (!item) return;
    positionWidget(item);
    updateWidget(item, this.stage.source.machine(this.stage.machineOf(item.w)), true);
    this.stage.syncClock();
  }

  setHover(id) {
    if (this.hover === id) return;
    this.hover = id;
    this.drawMarks();
  }

  hoverAt(e) {
    if (!this.layout) return;
    const p = this.toLayout(e.clientX, e.clientY);
    const onHandle = !!(e.target && e.target.dataset && e.target.dataset.handle);
    const hit = onHandle ? null : hitTest(this.layout.widgets, p.x, p.y);
    this.host.classList.toggle('over-widget', !!hit);
    this.setHover(hit ? hit.id : null);
  }

  box(w, cls) {
    const z = this.factor;
    const b = el('div', cls);
    b.style.left = px(w.x * z);
    b.style.top = px(w.y * z);
    b.style.width = px(w.w * z);
    b.style.height = px(w.h * z);
    return b;
  }

  /** Draws the marks again from the editor's state. */
  drawMarks() {
    const L = this.layout;
    if (!L) return;
    const z = this.factor;
    const out = [];
    const sel = selectedWidgets(this.ed.sel, L.widgets);
    const hover = this.hover && !this.ed.sel.includes(this.hover) ? L.widgets.find((w) => w.id === this.hover) : null;
    if (hover) out.push(this.box(hover, 'ed-hover'));
    for (const w of sel) {
      const b = this.box(w, sel.length > 1 ? 'ed-sel multi' : 'ed-sel');
      if (w.hidden === true) b.classList.add('hidden');
      out.push(b);
    }
    if (sel.length === 1) {
      const w = sel[0];
      const xs = { w: w.x, n: w.x + w.w / 2, s: w.x + w.w / 2, e: w.x + w.w };
      const ys = { n: w.y, w: w.y + w.h / 2, e: w.y + w.h / 2, s: w.y + w.h };
      for (const h of HANDLES) {
        const hx = h.length === 2 ? xs[h[1]] : xs[h];
        const hy = h.length === 2 ? ys[h[0]] : ys[h];
        const d = el('div', 'ed-handle h-' + h);
        d.dataset.handle = h;
        d.style.left = px(hx * z);
        d.style.top = px(hy * z);
        out.push(d);
      }
      const def = widgetType(w.type);
      const tag = el('div', 'ed-tag');
      tag.append(el('b', '', def ? def.name : w.type), el('span', '', w.x + ',' + w.y), el('span', '', w.w + '×' + w.h));
      tag.style.left = px(w.x * z);
      tag.style.top = px(w.y * z);
      out.push(tag);
    }
    if (this.band) out.push(this.box(this.band, 'ed-band'));
    for (const g of this.guides) {
      const line = el('div', 'ed-guide ' + g.axis);
      if (g.axis === 'x') line.style.left = px(g.at * z);
      else line.style.top = px(g.at * z);
      out.push(line);
    }
    this.marks.replaceChildren(...out);
  }

  // ---------------------------------------------------------------------------------------------
  // The mouse

  press(e) {
    const L = this.layout;
    if (e.button !== 0 || !L || this.drag) return;
    // A press on the scroll bars of the canvas is not a press on the canvas.
    if (e.target === this.host && (e.offsetX >= this.host.clientWidth || e.offsetY >= this.host.clientHeight)) return;
    // A field being typed in is committed first, so its change is an edit of its own.
    const focus = document.activeElement;
    if (focus && focus !== document.body && typeof focus.blur === 'function') focus.blur();
    const ed = this.ed;
    const p = this.toLayout(e.clientX, e.clientY);
    const base = { cx: e.clientX, cy: e.clientY, moved: false, before: ed.snapshot() };
    const handle = e.target && e.target.dataset ? e.target.dataset.handle : '';
    const one = selectedWidgets(ed.sel, L.widgets);
    if (handle && one.length === 1) {
      const w = one[0];
      this.drag = { ...base, mode: 'resize', handle, id: w.id, box: { x: w.x, y: w.y, w: w.w, h: w.h } };
    } else {
      const hit = hitTest(L.widgets, p.x, p.y);
      if (hit) {
        ed.setSelection(pressSelect(ed.sel, hit.id, e.shiftKey || e.ctrlKey || e.metaKey));
        const moving = selectedWidgets(ed.sel, L.widgets);
        this.drag = { ...base, mode: 'move', starts: moving.map((w) => ({ w, x: w.x, y: w.y })) };
      } else {
        if (!e.shiftKey) ed.setSelection([]);
        this.drag = { ...base, mode: 'rubber', from: p, startSel: ed.sel.slice() };
      }
    }
    e.preventDefault();
    window.addEventListener('mousemove', this.onMove);
    window.addEventListener('mouseup', this.onUp);
  }

  dragTo(e) {
    const d = this.drag;
    if (!d) return;
    const sx = e.clientX - d.cx;
    const sy = e.clientY - d.cy;
    if (!d.moved && Math.abs(sx) < DRAG_START && Math.abs(sy) < DRAG_START) return;
    d.moved = true;
    const L = this.layout;
    const dx = sx / this.factor;
    const dy = sy / this.factor;
    const free = e.altKey;
    if (d.mode === 'move') {
      if (!d.starts.length) return;
      const first = d.starts[0];
      const moving = new Set(d.starts.map((s) => s.w));
      const others = L.widgets.filter((w) => !moving.has(w) && w.hidden !== true);
      const t = moveTarget({ x: first.x, y: first.y, w: first.w.w, h: first.w.h }, dx, dy, {
        grid: L.grid, free, canvas: L, others, tol: GUIDE_TOL / this.factor,
      });
      const ox = t.x - first.x;
      const oy = t.y - first.y;
      for (const s of d.starts) {
        s.w.x = s.x + ox;
        s.w.y = s.y + oy;
      }
      this.guides = t.guides;
      this.reposition(d.starts.map((s) => s.w.id));
    } else if (d.mode === 'resize') {
      const w = L.widgets.find((x) => x.id === d.id);
      if (!w) return;
      Object.assign(w, resizeBox(d.box, d.handle, dx, dy, { grid: L.grid, free, keepRatio: e.shiftKey }));
      this.redraw(w.id);
    } else {
      const p = this.toLayout(e.clientX, e.clientY);
      this.band = bandBox(d.from.x, d.from.y, p.x, p.y);
      this.ed.setSelection(bandSelect(d.startSel, bandHits(L.widgets, this.band)), true);
    }
    this.drawMarks();
    this.ed.boxesChanged();
  }

  release() {
    const d = this.drag;
    window.removeEventListener('mousemove', this.onMove);
    window.removeEventListener('mouseup', this.onUp);
    this.drag = null;
    this.band = null;
    this.guides = [];
    if (d && d.moved && d.mode !== 'rubber') this.ed.dragDone(d.before);
    else if (d && d.mode === 'rubber') this.ed.setSelection(this.ed.sel);
    this.drawMarks();
  }

  destroy() {
    this.stage.destroy();
  }
}
