// The browser baseline of every page script and style in web/: the overlay pages run inside
// streaming software whose embedded Chromium can be as old as version 103. Each script (files,
// inline scripts of the pages, the live worker) must parse at ES2022; nothing on the committed
// deny-list (tests/baseline/newer-than-chromium-103.json) may appear; no JSON modules; and no
// markup is built from values (innerHTML and friends only ever take a constant).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as acorn from 'acorn';
import * as walk from 'acorn-walk';

const WEB = fileURLToPath(new URL('../../rxq7counter/web/', import.meta.url));
const DENY = JSON.parse(readFileSync(new URL('../baseline/newer-than-chromium-103.json', import.meta.url), 'utf8'));

function files(dir) {
  const out = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...files(p));
    else out.push(p);
  }
  return out;
}

// Every script and style of the pages: {name, kind: 'module'|'script'|'css', text, sheet}.
function sources() {
  const out = [];
  for (const path of files(WEB)) {
    const name = relative(WEB, path);
    if (name.endsWith('.js')) out.push({ name, kind: 'module', text: readFileSync(path, 'utf8') });
    else if (name.endsWith('.css')) out.push({ name, kind: 'css', text: readFileSync(path, 'utf8'), sheet: true });
    else if (name.endsWith('.html')) {
      const html = readFileSync(path, 'utf8');
      let n = 0;
      for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
        const kind = /\btype\s*=\s*["']?module/i.test(m[1]) ? 'module' : 'script';
        out.push({ name: `${name} script ${++n}`, kind, text: m[2] });
      }
      for (const m of html.matchAll(/<style\b[^>]*>([\s\S]*?)<\/style>/gi)) out.push({ name: `${name} style`, kind: 'css', text: m[1], sheet: true });
      for (const m of html.matchAll(/\sstyle\s*=\s*"([^"]*)"/gi)) out.push({ name: `${name} style attribute`, kind: 'css', text: m[1] });
    }
  }
  return out;
}

const ALL = sources();
const SCRIPTS = ALL.filter((s) => s.kind !== 'css');

function parse(s) {
  return acorn.parse(s.text, { ecmaVersion: 2022, sourceType: s.kind, locations: true });
}

const propName = (node) => (node.type === 'MemberExpression'
  ? (!node.computed && node.property.type === 'Identifier' ? node.property.name
    : node.property.type === 'Literal' ? String(node.property.value) : null)
  : null);
const isConstant = (node) => !!node && ((node.type === 'Literal' && typeof node.value === 'string')
  || (node.type === 'TemplateLiteral' && node.expressions.length === 0));

// The deny-list's scripting interfaces as checks on the syntax tree.
const JS_RULES = DENY.js.map(({ api, since, style }) => {
  const parts = api.split('.');
  const name = parts[parts.length - 1];
  const proto = parts.includes('prototype');
  return { api, since, style, name, owner: proto ? null : parts.slice(0, -1).join('.') };
});

function jsFindings(ast, text) {
  const found = [];
  const at = (node, what) => found.push(`line ${node.loc.start.line}: ${what}`);
  walk.full(ast, (node) => {
    if (node.type === 'MemberExpression') {
      const name = propName(node);
      for (const r of JS_RULES) {
        if (name !== r.name) continue;
        if (r.owner === null || (node.object.type === 'Identifier' && node.object.name === r.owner)) {
          at(node, `${r.api} (Chromium ${r.since})`);
        }
      }
    }
    if (node.type === 'CallExpression' && propName(node.callee) === 'setProperty' && isConstant(node.arguments[0])) {
      const prop = node.arguments[0].value ?? node.arguments[0].quasis[0].value.cooked;
      for (const r of JS_RULES) if (r.style && r.name === prop) at(node, `${r.api} (Chromium ${r.since})`);
    }
    if (node.type === 'ImportDeclaration' || node.type === 'ImportExpression' || node.type === 'ExportAllDeclaration' || node.type === 'ExportNamedDeclaration') {
      const src = node.source;
      if (src && src.type === 'Literal' && /\.json($|\?)/.test(String(src.value))) at(node, 'a JSON module');
    }
  });
  return found;
}

// Markup built from values: innerHTML/outerHTML set to anything but a constant,
// insertAdjacentHTML, document.write/writeln or createContextualFragment with a value.
function markupFindings(ast) {
  const found = [];
  walk.full(ast, (node) => {
    if (node.type === 'AssignmentExpression' && ['innerHTML', 'outerHTML'].includes(propName(node.left))
        && !(node.operator === '=' && isConstant(node.right))) {
      found.push(`line ${node.loc.start.line}: ${propName(node.left)} set to a value`);
    }
    if (node.type === 'CallExpression') {
      const name = propName(node.callee);
      const args = node.arguments;
      const bad = (name === 'insertAdjacentHTML' && !isConstant(args[1]))
        || ((name === 'write' || name === 'writeln') && node.callee.object.type === 'Identifier'
          && node.callee.object.name === 'document' && !args.every(isConstant))
        || (name === 'createContextualFragment' && !isConstant(args[0]));
      if (bad) found.push(`line ${node.loc.start.line}: ${name} with a value`);
    }
  });
  return found;
}

// Style properties that take url(…) (a fetch) must never get a value from a document: colours go
// through colour properties (ui/dom.js setColor), never these.
const URL_PROPS = new Set(['background', 'backgroundImage', 'borderImage', 'borderImageSource', 'listStyle',
  'listStyleImage', 'content', 'cursor', 'mask', 'maskImage', 'webkitMaskImage', 'cssText',
  'background-image', 'border-image', 'border-image-source', 'list-style', 'list-style-image', 'mask-image']);
function styleFindings(ast) {
  const found = [];
  walk.full(ast, (node) => {
    if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression'
        && propName(node.left.object) === 'style' && URL_PROPS.has(propName(node.left)) && !isConstant(node.right)) {
      found.push(`line ${node.loc.start.line}: style.${propName(node.left)} set to a value`);
    }
    if (node.type === 'CallExpression') {
      const name = propName(node.callee);
      const [a, b] = node.arguments;
      if (name === 'setProperty' && (!isConstant(a) || URL_PROPS.has(a.value ?? a.quasis[0].value.cooked)) && !isConstant(b)) {
        found.push(`line ${node.loc.start.line}: setProperty with a value`);
      }
      if (name === 'setAttribute' && isConstant(a) && String(a.value ?? a.quasis[0].value.cooked).toLowerCase() === 'style' && !isConstant(b)) {
        found.push(`line ${node.loc.start.line}: a style attribute from a value`);
      }
    }
  });
  return found;
}

// CSS text in scripts: every string and template part; rules only apply to sheet-like strings
// (a block with a declaration) where they are marked sheetsOnly.
function cssOfScript(ast) {
  const out = [];
  walk.full(ast, (node) => {
    if (node.type === 'Literal' && typeof node.value === 'string') out.push(node.value);
    if (node.type === 'TemplateElement') out.push(node.value.cooked ?? node.value.raw);
  });
  return out;
}

function cssFindings(text, sheet) {
  const found = [];
  const clean = text.replace(/\/\*[\s\S]*?\*\//g, '');
  const looksLikeSheet = sheet || /\{[^{}]*[a-z-]+\s*:[^{}]*\}/.test(clean);
  for (const r of DENY.css) {
    if (r.sheetsOnly && !looksLikeSheet) continue;
    if (new RegExp(r.re, 'm').test(clean)) found.push(`${r.what} (Chromium ${r.since})`);
  }
  return found;
}

function check(s) {
  const ast = parse(s);
  return [...jsFindings(ast, s.text), ...cssOfScript(ast).flatMap((t) => cssFindings(t, false))];
}

test('every page script parses at ES2022', () => {
  assert.ok(SCRIPTS.some((s) => s.name === 'live-worker.js'), 'the worker is checked');
  assert.ok(SCRIPTS.some((s) => s.name.startsWith('console.html script')), 'inline page scripts are checked');
  for (const s of SCRIPTS) {
    assert.doesNotThrow(() => parse(s), (e) => `${s.name}: ${e.message}`);
  }
});

test('no page script or style uses what Chromium 103 lacks', () => {
  const found = [];
  for (const s of ALL) {
    const f = s.kind === 'css' ? cssFindings(s.text, s.sheet) : check(s);
    for (const x of f) found.push(`${s.name}: ${x}`);
  }
  assert.deepEqual(found, []);
});

test('no page builds markup from values', () => {
  const found = [];
  for (const s of SCRIPTS) for (const x of markupFindings(parse(s))) found.push(`${s.name}: ${x}`);
  assert.deepEqual(found, []);
});

test('no page sets a style property that can fetch from a value', () => {
  const found = [];
  for (const s of SCRIPTS) for (const x of styleFindings(parse(s))) found.push(`${s.name}: ${x}`);
  assert.deepEqual(found, []);
});

test('the style check catches url-taking properties set from values and lets the rest through', () => {
  const bad = [
    'el.style.background = w.bg;',
    'el.style.backgroundImage = `url(${src})`;',
    'el.style.cssText = text;',
    "el.style.setProperty('background', v);",
    'el.style.setProperty(name, v);',
    "el.setAttribute('style', css);",
  ];
  const good = [
    'el.style.backgroundColor = w.bg;',
    "el.style.background = 'none';",
    "el.style.setProperty('color', v);",
    "el.style.setProperty('--x', '1px');",
    "el.setAttribute('title', t);",
    'img.src = path;',
  ];
  for (const code of bad) assert.equal(styleFindings(parse({ kind: 'script', text: code })).length, 1, code);
  for (const code of good) assert.deepEqual(styleFindings(parse({ kind: 'script', text: code })), [], code);
});

// The checks themselves: each catches what it is for and lets the rest through.
const CASES = [
  ['arr.toSorted()', 'Array.prototype.toSorted'],
  ['const y = x.with(0, 1);', 'Array.prototype.with'],
  ['Object.groupBy(list, f)', 'Object.groupBy'],
  ["const { promise } = Promise.withResolvers();", 'Promise.withResolvers'],
  ["el.style.translate = '10px 0';", 'CSSStyleDeclaration.prototype.translate'],
  ["el.style.zoom = 2;", 'CSSStyleDeclaration.prototype.zoom'],
  ["el.style.setProperty('scale', '2');", 'CSSStyleDeclaration.prototype.scale'],
  ["import data from './x.json';", 'a JSON module'],
  ["style.textContent = '.a:has(.b) { color: red; }';", ':has()'],
  ["style.textContent = '.a { height: 100dvh; }';", 'dynamic, small and large viewport units'],
  ["style.textContent = '.a { color: red; & .b { color: blue; } }';", 'CSS nesting'],
  ["style.textContent = '.a { translate: 4px 0; }';", 'individual transform properties'],
  ["style.textContent = 'body { zoom: 1.5; }';", 'zoom'],
  ['const u = `.a { color: color-mix(in srgb, red, blue); }`;', 'color-mix()'],
];
const FINE = [
  'const s = [...arr].sort((a, b) => a - b);',
  "el.style.transform = 'translate(10px, 0) scale(2)';",
  "const url = base + '&id=' + id;",
  "const t = '{nokey} {bigCount:digits=3}';",
  "el.style.backgroundColor = v;",
  'class A { static x = 1; #p = 2; get p() { return this.#p; } static { A.y = A.x ?? 0; } }',
];

test('the baseline check catches each listed use and passes plain code', () => {
  for (const [code, want] of CASES) {
    const f = check({ name: 'case', kind: 'module', text: code });
    assert.ok(f.some((x) => x.includes(want)), `${code} → ${f.join('; ') || 'nothing found'}`);
  }
  for (const code of FINE) {
    const f = check({ name: 'fine', kind: 'module', text: code });
    assert.deepEqual(f, [], code);
  }
  // Syntax newer than ES2022 fails the parse.
  for (const code of ['const r = /[\\p{L}--\\p{N}]/v;', "import x from './a.js' with { type: 'json' };", 'using r = f();']) {
    assert.throws(() => parse({ kind: 'module', text: code }), SyntaxError, code);
  }
});

test('the markup check catches values and lets constants through', () => {
  const bad = [
    'el.innerHTML = text;',
    'el.innerHTML = `<b>${name}</b>`;',
    "el.innerHTML += '<br>';",
    "el.outerHTML = '<i>' + x + '</i>';",
    "el.insertAdjacentHTML('beforeend', row);",
    'document.write(html);',
    'document.writeln("<p>", x);',
    'range.createContextualFragment(s);',
  ];
  const good = ["el.innerHTML = '';", "el.insertAdjacentHTML('beforeend', '<hr>');", "document.write('<p>ok</p>');", 'el.textContent = text;'];
  for (const code of bad) assert.equal(markupFindings(parse({ kind: 'script', text: code })).length, 1, code);
  for (const code of good) assert.deepEqual(markupFindings(parse({ kind: 'script', text: code })), [], code);
});
