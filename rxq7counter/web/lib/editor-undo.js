// The editor's undo and redo: stacks of whole-layout snapshots (JSON texts). A structural edit
// always keeps the state before it; a continuous edit (a typed position, an arrow key, a property)
// keeps it only when more than `gap` ms passed since the previous edit of any kind, so a burst of
// small changes undoes in one step. At most `limit` undo steps are kept, the oldest dropped.

export const UNDO_LIMIT = 150;
export const UNDO_GAP = 900;

export class UndoHistory {
  constructor({ limit = UNDO_LIMIT, gap = UNDO_GAP } = {}) {
    this.limit = limit;
    this.gap = gap;
    this.undos = [];
    this.redos = [];
    this.last = -Infinity;
  }

  /** Forgets both stacks (a layout was opened). */
  clear() {
    this.undos = [];
    this.redos = [];
    this.last = -Infinity;
  }

  keep(snapshot) {
    this.undos.push(snapshot);
    if (this.undos.length > this.limit) this.undos.splice(0, this.undos.length - this.limit);
  }

  /**
   * Notes an edit at time `now` that starts from `before` (the snapshot of the state it
   * changes). `continuous` edits within the gap of the previous edit join it. Clears redo.
   * True when a step was kept.
   */
  edit(before, now, continuous = false) {
    const join = continuous && now - this.last <= this.gap;
    this.last = now;
    this.redos = [];
    if (join) return false;
    this.keep(before);
    return true;
  }

  get canUndo() { return this.undos.length > 0; }
  get canRedo() { return this.redos.length > 0; }

  /** The snapshot to restore, given the current one (which redo will give back), or null. */
  undo(current) {
    if (!this.undos.length) return null;
    this.redos.push(current);
    this.last = -Infinity;
    return this.undos.pop();
  }

  /** The snapshot to restore again, given the current one, or null. */
  redo(current) {
    if (!this.redos.length) return null;
    this.keep(current);
    this.last = -Infinity;
    return this.redos.pop();
  }
}
