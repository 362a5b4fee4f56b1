// When the slump graph draws its newest segment in: only when a new point extends the line it
// drew before, within the same origin (epoch, machine and model) and the same picture. The first
// drawing, a load, reset or undo (another epoch), another machine and a change of mode or size
// show the line at once, as counting numbers do.

/** The longest a draw-in lasts, in ms. */
export const DRAW_IN_MS = 400;

/**
 * What a slump drawing remembers for the next one: its origin, its picture's shape (mode, size,
 * properties) and how many points it drew.
 */
export const drawInState = (origin, shape, points) => ({ origin: String(origin), shape: String(shape), points: Math.max(0, Math.trunc(points) || 0) });

/**
 * Whether drawing `now` after `was` (drawInState values, `was` null before the first drawing)
 * draws the newest segment in: the same origin and shape, more points than before and a line
 * that already had a point to extend from.
 */
export function drawInPlays(was, now, motion) {
  if (!motion || !was || !now) return false;
  return was.origin === now.origin && was.shape === now.shape && was.points >= 1 && now.points > was.points;
}

/**
 * The box of the segment from (x0, y0) to (x1, y1) stroked `lineWidth` wide, in whole pixels,
 * kept inside the plot area `r` ({x, y, w, h}); null when nothing of it is inside.
 */
export function segmentBox(x0, y0, x1, y1, lineWidth, r) {
  if (!r || typeof r !== 'object' || ![x0, y0, x1, y1, r.x, r.y, r.w, r.h].every(Number.isFinite)) return null;
  const m = Math.max(1, Number(lineWidth) || 1) / 2 + 1;
  const left = Math.max(r.x, Math.floor(Math.min(x0, x1) - m));
  const top = Math.max(r.y, Math.floor(Math.min(y0, y1) - m));
  const right = Math.min(r.x + r.w, Math.ceil(Math.max(x0, x1) + m));
  const bottom = Math.min(r.y + r.h, Math.ceil(Math.max(y0, y1) + m));
  if (!(right > left && bottom > top)) return null;
  return { x: left, y: top, w: right - left, h: bottom - top };
}
