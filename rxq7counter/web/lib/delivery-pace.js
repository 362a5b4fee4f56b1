// The pace at which a page's live store hands changes to its widgets. The core sends a data
// message for every medal in or out, one per 80 ms while a bet or a payout runs, and every
// delivery costs the page a whole frame (style, paint, raster, the compositor and the display's
// draw) however little changed. The first change after a quiet spell is drawn in the next
// animation frame; while changes keep coming, a page draws at most one delivery per gap, with
// everything merged since: the numbers still move several times a second, at a fraction of the
// frames.

/** The least time between two deliveries of one page while changes keep coming, ms. */
export const DELIVERY_GAP_MS = 200;

/**
 * A LiveStore scheduler (it asks for one delivery at a time): `frame(fn)` asks for an animation
 * frame, `setTimer(fn, ms)` for a timer, `now()` reads the clock in ms, `gapMs` replaces the gap.
 * A hidden page, whose animation frames wait, applies the latest state when it is shown.
 */
export function pacedFrames(io) {
  const o = io && typeof io === 'object' ? io : {};
  const setTimer = typeof o.setTimer === 'function' ? o.setTimer : (fn, ms) => setTimeout(fn, ms);
  const frame = typeof o.frame === 'function' ? o.frame : (fn) => setTimer(fn, 0);
  const now = typeof o.now === 'function' ? o.now : () => Date.now();
  const gapMs = Number.isFinite(o.gapMs) ? o.gapMs : DELIVERY_GAP_MS;
  let last = -Infinity;
  return (fn) => {
    const deliver = () => frame(() => {
      last = now();
      fn();
    });
    const wait = last + gapMs - now();
    if (wait > 0) setTimer(deliver, wait);
    else deliver();
  };
}
