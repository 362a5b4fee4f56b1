// Canvases of the drawn widgets: sized in CSS pixels, backed at the device pixel ratio, and
// resized only when either changes.
import { px, setStyle } from './style.js';

/** The largest backing side of a canvas, in device pixels. */
const MAX_BACKING = 8192;

/**
 * Sizes a canvas to w × h CSS pixels backed at the device pixel ratio and returns its 2D context
 * drawing in CSS pixels.
 */
export function sizeCanvas(canvas, w, h) {
  const dpr = Math.max(0.5, Math.min(4, Number(window.devicePixelRatio) || 1));
  const bw = Math.max(1, Math.min(MAX_BACKING, Math.round(w * dpr)));
  const bh = Math.max(1, Math.min(MAX_BACKING, Math.round(h * dpr)));
  if (canvas.width !== bw) canvas.width = bw;
  if (canvas.height !== bh) canvas.height = bh;
  setStyle(canvas, 'width', px(w));
  setStyle(canvas, 'height', px(h));
  const g = canvas.getContext('2d');
  g.setTransform(bw / w, 0, 0, bh / h, 0, 0);
  return g;
}
