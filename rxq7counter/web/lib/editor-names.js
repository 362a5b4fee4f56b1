// What the layout operations suggest for names: the name of a copy, an imported file's name, the
// exported file's name. The name a layout is stored under is the core's to decide: the editor
// takes it from the save's answer.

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
