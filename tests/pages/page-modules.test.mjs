// The page modules as the browsers load them: plain ES modules that the old Chromium of the
// streaming software runs (version 103), page logic in web/lib without any DOM.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';

const web = new URL('../../rxq7counter/web/', import.meta.url);
const read = (dir) => readdirSync(new URL(dir, web)).filter((f) => f.endsWith('.js')).map((f) => ({
  name: dir + f, text: readFileSync(new URL(dir + f, web), 'utf8'),
}));
const lib = read('lib/');
const ui = read('ui/');

// Source without comments and string contents, so prose does not trip the checks.
const code = (text) => text
  .replace(/\/\*[\s\S]*?\*\//g, '')
  .replace(/(^|[^:\\])\/\/.*$/gm, '$1')
  .replace(/'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|`(?:[^`\\]|\\.)*`/g, "''");

// Built-ins that Chromium 103 lacks (or that the pages must not rely on), with a reason.
const NEWER = [
  [/\.toSorted\(|\.toReversed\(|\.toSpliced\(|\.with\(/, 'change-array-by-copy (Chromium 110)'],
  [/\.findLast(Index)?\(/, 'findLast (keep to the older baseline)'],
  [/Object\.groupBy|Map\.groupBy/, 'groupBy (Chromium 117)'],
  [/Array\.fromAsync/, 'Array.fromAsync (Chromium 121)'],
  [/\.isWellFormed\(|\.toWellFormed\(/, 'well-formed strings (Chromium 111)'],
  [/Promise\.withResolvers/, 'Promise.withResolvers (Chromium 119)'],
  [/\bassert\s*\{|\bwith\s*\{\s*type/, 'import attributes (JSON modules)'],
  [/\bnew\s+Set\([^)]*\)\.(union|intersection|difference)\(/, 'set methods (Chromium 122)'],
];

test('page modules use nothing newer than the old browser of the streaming software', () => {
  for (const { name, text } of [...lib, ...ui]) {
    const c = code(text);
    for (const [re, why] of NEWER) assert.doesNotMatch(c, re, `${name}: ${why}`);
    assert.doesNotMatch(text, /\bimport\s[^;]*\.json['"]/, `${name}: a JSON module`);
  }
});

test('page-logic modules import only each other and touch no DOM', () => {
  assert.ok(lib.length >= 10, 'the page-logic modules are found');
  for (const { name, text } of lib) {
    for (const m of text.matchAll(/\bfrom\s+['"]([^'"]+)['"]/g)) {
      assert.match(m[1], /^\.\/[a-z-]+\.js$/, `${name} imports ${m[1]}`);
    }
    const c = code(text);
    assert.doesNotMatch(c, /\b(document|window|navigator|localStorage|requestAnimationFrame|HTMLElement|EventSource)\b/, `${name} touches the DOM`);
  }
});

test('every page-logic module loads in node', async () => {
  for (const { name } of lib) await import(new URL(name, web));
});
