// The core's folder rules, read from the sources:
//   - folders are layers (base → engine, rxq7auth → link, live, files, rank, obs → app → http): a file
//     never includes a header of a higher folder, whatever path spells it ("../app/x.h" too);
//   - the only plain std mutexes live in base/ (every other lock is the annotated type, so clang's
//     thread-safety analysis sees it).
// Run as a program on the repository (`node tests/layers/check.mjs [root]`) it prints each finding
// and exits 1 when there is one.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const layerOf = {
  base: 0,
  engine: 1,
  rxq7auth: 1,
  link: 2,
  live: 2,
  files: 2,
  rank: 2,
  obs: 2,
  app: 3,
  http: 4,
};

const plainMutex = /\bstd::(recursive_|shared_|timed_|recursive_timed_|shared_timed_)?mutex\b/;

// The text without comments and string literals, line breaks kept (so line numbers hold).
export function codeOnly(text) {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    const next = text[i + 1];
    if (c === '/' && next === '/') {
      while (i < text.length && text[i] !== '\n') i++;
    } else if (c === '/' && next === '*') {
      i += 2;
      while (i < text.length && !(text[i] === '*' && text[i + 1] === '/')) {
        if (text[i] === '\n') out += '\n';
        i++;
      }
      i += 2;
    } else if (c === '"' || c === "'") {
      // keep #include "..." whole; drop other literals' contents
      const lineStart = out.lastIndexOf('\n') + 1;
      const isInclude = c === '"' && /^\s*#\s*include\s*$/.test(out.slice(lineStart));
      let j = i + 1;
      while (j < text.length && text[j] !== c && text[j] !== '\n') j += text[j] === '\\' ? 2 : 1;
      out += isInclude ? text.slice(i, j + 1) : c + c;
      i = j + 1;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

function sourcesUnder(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...sourcesUnder(p));
    else if (/\.(h|hpp|cpp|cc)$/.test(entry.name)) found.push(p);
  }
  return found;
}

// The core folder an include names, resolved as the compiler does: beside the including file
// first, then from the core's root. null for a system header or a file outside the core.
export function includedFolder(coreRoot, fromFile, spelled) {
  const beside = path.resolve(path.dirname(fromFile), spelled);
  const fromRoot = path.resolve(coreRoot, spelled);
  const target = fs.existsSync(beside) ? beside : fromRoot;
  const rel = path.relative(coreRoot, target);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  const top = rel.split(path.sep)[0];
  return top in layerOf ? top : null;
}

// Every finding under coreRoot (the folder that holds base/, app/, …), as "file:line: what".
export function findings(coreRoot) {
  const out = [];
  for (const folder of Object.keys(layerOf)) {
    const dir = path.join(coreRoot, folder);
    if (!fs.existsSync(dir)) continue;
    for (const file of sourcesUnder(dir)) {
      const rel = path.relative(coreRoot, file);
      const lines = codeOnly(fs.readFileSync(file, 'utf8')).split('\n');
      lines.forEach((line, n) => {
        const where = `${rel}:${n + 1}`;
        const inc = /^\s*#\s*include\s*"([^"]+)"/.exec(line);
        if (inc) {
          const to = includedFolder(coreRoot, file, inc[1]);
          if (to && layerOf[to] > layerOf[folder]) {
            out.push(`${where}: ${folder}/ includes ${to}/ ("${inc[1]}"), a higher folder`);
          }
        }
        if (folder !== 'base' && plainMutex.test(line)) {
          out.push(`${where}: a plain std mutex outside base/ (use the annotated mutex of base/)`);
        }
      });
    }
  }
  return out;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
  const list = findings(path.join(root, 'rxq7counter'));
  for (const f of list) console.log(f);
  if (list.length) process.exit(1);
  console.log('layers: clean');
}
