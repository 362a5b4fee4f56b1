// Names of stored layouts as the core keeps them, and what the layout operations suggest:
// the name of a copy, an imported file's name, the exported file's name.

const BAD = /[\\/:*?"<>|\u0000-\u001f]/g;

/**
 * The name the core stores a layout under: path and control characters become "_", white
 * space around it is trimmed, at most 100 bytes (whole characters); "" when nothing is left.
 */
export function layoutName(text) {
  let s = String(text ?? '').replace(BAD, '_').trim();
  if (s === '.' || s === '..') return '';
  const enc = new TextEncoder();
  if (enc.encode(s).length <= 100) return s;
  let out = '';
  for (const ch of s) {
    if (enc.encode(out + ch).length > 100) break;
    out += ch;
  }
  return out.trim();
}

/** The name "名前を付けて保存" offers: the current one with "_コピー". */
export const copyName = (name) => name + '_コピー';

/** The file a layout is exported to. */
export const exportFileName = (name) => (name || 'layout') + '.json';

/**
 * An imported file's text read as a layout: { doc, name } with the name it suggests (the
 * document's own `name`, else the file name without ".json"), or { error } for text that is
 * not JSON (the parser's message) or JSON that is not a layout (an object with a `widgets` list).
 */
export function readImport(text, fileName) {
  let doc;
  try {
    doc = JSON.parse(String(text ?? ''));
  } catch (e) {
    return { error: e && e.message ? e.message : String(e) };
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc) || !Array.isArray(doc.widgets)) {
    return { error: 'レイアウトのJSONではありません' };
  }
  const own = typeof doc.name === 'string' ? doc.name.trim() : '';
  const file = String(fileName ?? '').replace(/^.*[\\/]/, '').replace(/\.json$/i, '');
  return { doc, name: own || file };
}
