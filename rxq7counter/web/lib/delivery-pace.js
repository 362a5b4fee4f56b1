// The pace at which a page's live store hands changes to its widgets. The core sends a data
// message for every medal in or out, 80 ms apart while a bet or a payout runs (a game's bet of
// three comes as two messages, 80 ms apart), and every delivery costs the page a whole frame
// (style, paint, raster, the compositor and the display's draw) however little changed. So a
// change waits a short hold for the ones that follow it, and while changes keep coming a page
// draws at most one delivery per gap, with everything merged since: the numbers still move
// several times a second, a tenth of a second late, at a fraction of the frames.

/** How long a change waits for the messages that follow it, ms (more than the core's 80 ms). */
export const DELIVERY_HOLD_MS = 120;

/** The least time between two deliveries of one page while changes keep coming, ms. */
export const DELIVERY_GAP_MS = 200;

/**
 * A LiveStore scheduler (it asks for one delivery at a time): `frame(fn)` asks for an animation
 * frame, `setTimer(fn, ms)` for a timer, `now()` reads the clock in ms; `holdMs` and `gapMs`
 * replace the hold and the gap. A hidden page, whose animation frames wait, applies the latest
 * state when it is shown.
 */
export function pacedFrames(io) {
  const o = io && typeof io === 'object' ? io : {};
  const setTimer = typeof o.setTimer === 'function' ? o.setTimer : (fn, ms) => setTimeout(fn, ms);
  const frame = typeof o.frame === 'function' ? o.frame : (fn) => setTimer(fn, 0);
  const now = typeof o.now === 'function' ? o.now : () => Date.now();
  const holdMs = Number.isFinite(o.holdMs) ? o.holdMs : DELIVERY_HOLD_MS;
  const gapMs = Number.isFinite(o.gapMs) ? o.gapMs : DELIVERY_GAP_MS;
  let last = -Infinity;
  return (fn) => {
    const deliver = () => frame(() => {
      last = now();
      fn();
    });
    const wait = Math.max(holdMs, last + gapMs - now());
    if (wait > 0) setTimer(deliver, wait);
    else deliver();
  };
}
