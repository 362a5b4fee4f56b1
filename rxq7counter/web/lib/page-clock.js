// The page's clock: what the editor times its edits by (the undo rule joins edits that follow
// each other closely). Tests replace the source to step time without waiting for it.

let source = () => Date.now();

/** Milliseconds of the page's clock. */
export function now() {
  return source();
}

/** Replaces the clock's source (a function giving milliseconds); anything else restores it. */
export function setClock(fn) {
  source = typeof fn === 'function' ? fn : () => Date.now();
}
