// The tidiness check of the console's panels and dialogs: inside a box (a dialog, a panel) no
// shown element reaches out of it, the box stays inside the window, and no two shown leaf
// elements cover each other. Elements inside a scrolling area are held to that area's width
// (scrolling down is how a long list is read), those scrolled out of view are left out, and a
// sticky header may cover what scrolls beneath it.
import assert from 'node:assert/strict';

/** Problems found in every box matching `selector` of the page, as texts ([] when tidy). */
export function tidyProblems(page, selector) {
  return page.evaluate((sel) => {
    const problems = [];
    const shown = (e) => {
      const r = e.getBoundingClientRect();
      const cs = getComputedStyle(e);
      return r.width > 0 && r.height > 0 && cs.visibility !== 'hidden' && cs.display !== 'none';
    };
    const name = (e) => e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : '')
      + (e.textContent ? ' "' + e.textContent.trim().slice(0, 24) + '"' : '');
    const scroller = (e, root) => {
      for (let p = e.parentElement; p && p !== root; p = p.parentElement) {
        const cs = getComputedStyle(p);
        if (/auto|scroll|hidden/.test(cs.overflowX + cs.overflowY)) return p;
      }
      return root;
    };
    // A sticky header covers what scrolls beneath it by design.
    const sticks = (e, root) => {
      for (let p = e; p && p !== root; p = p.parentElement) if (getComputedStyle(p).position === 'sticky') return true;
      return false;
    };
    const inside = (r, o, dy = true) => r.left >= o.left - 1 && r.right <= o.right + 1 && (!dy || (r.top >= o.top - 1 && r.bottom <= o.bottom + 1));
    for (const root of document.querySelectorAll(sel)) {
      if (!shown(root)) continue;
      const box = root.getBoundingClientRect();
      if (!inside(box, { left: 0, top: 0, right: innerWidth, bottom: innerHeight })) problems.push(name(root) + ' leaves the window');
      const leaves = [];
      for (const e of root.querySelectorAll('*')) {
        if (!shown(e) || e.closest('option, select > *')) continue;
        const r = e.getBoundingClientRect();
        const area = scroller(e, root);
        const a = area.getBoundingClientRect();
        const clipped = area !== root;
        if (clipped && (r.bottom <= a.top || r.top >= a.bottom)) continue; // scrolled out of view
        if (!inside(r, a, !clipped)) problems.push(name(e) + ' reaches out of ' + name(area));
        // What a scrolling area hides of a leaf cannot cover anything.
        const seen = clipped ? { left: r.left, right: r.right, top: Math.max(r.top, a.top), bottom: Math.min(r.bottom, a.bottom) } : r;
        if (![...e.children].some(shown)) leaves.push({ e, r: seen, sticky: sticks(e, root) });
      }
      for (let i = 0; i < leaves.length; i++) {
        for (let j = i + 1; j < leaves.length; j++) {
          if (leaves[i].sticky !== leaves[j].sticky) continue;
          const p = leaves[i].r;
          const q = leaves[j].r;
          const w = Math.min(p.right, q.right) - Math.max(p.left, q.left);
          const h = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
          if (w > 1 && h > 1) problems.push(name(leaves[i].e) + ' overlaps ' + name(leaves[j].e));
        }
      }
    }
    return problems;
  }, selector);
}

/** Sizes the page as the console is used (1280×720 and 1920×1080) and asserts every box is tidy. */
export async function assertTidy(page, selector, sizes = [[1280, 720], [1920, 1080]]) {
  const before = page.viewportSize();
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await tidyProblems(page, selector), [], `${selector} at ${width}×${height}`);
  }
  if (before) await page.setViewportSize(before);
}
