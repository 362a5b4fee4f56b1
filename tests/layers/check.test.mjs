import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { codeOnly, findings } from './check.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const planted = [];
test.after(() => {
  for (const root of planted) fs.rmSync(root, { recursive: true, force: true });
});

// A small core tree: each entry is a file path and its text.
function plant(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kvr-layers-'));
  planted.push(root);
  for (const [p, text] of Object.entries(files)) {
    fs.mkdirSync(path.join(root, path.dirname(p)), { recursive: true });
    fs.writeFileSync(path.join(root, p), text);
  }
  return root;
}

const clean = {
  'base/mutex.h': '#include <mutex>\nstd::mutex m;\n',
  'engine/machine.h': '#include "base/mutex.h"\n',
  'app/app.h': '#include "engine/machine.h"\n#include "live/feed.h"\n',
  'live/feed.h': '#include "engine/machine.h"\n#include "link/port.h"\n',
  'link/port.h': '// std::mutex in a comment is no finding\nconst char* s = "std::mutex";\n',
  'http/http.h': '#include "app/app.h"\n',
};

test('the repository keeps its folder rules', () => {
  assert.deepEqual(findings(path.join(repo, 'rxq7counter')), []);
});

test('a clean tree has no finding', () => {
  assert.deepEqual(findings(plant(clean)), []);
});

test('each planted violation is found with its file and line', () => {
  const cases = [
    ['live/feed.cpp', '#include "live/feed.h"\n#include "app/app.h"\n', 'live/feed.cpp:2: live/ includes app/'],
    ['link/loop.cpp', '#include "../app/app.h"\n', 'link/loop.cpp:1: link/ includes app/'],
    ['rank/x_test.cpp', '#  include "http/http.h"\n', 'rank/x_test.cpp:1: rank/ includes http/'],
    ['engine/x.cpp', '#include "live/feed.h"\n', 'engine/x.cpp:1: engine/ includes live/'],
    ['base/x.h', '#include "engine/machine.h"\n', 'base/x.h:1: base/ includes engine/'],
    ['live/hub.h', 'int a;\n  std::mutex m_;\n', 'live/hub.h:2: a plain std mutex outside base/'],
    ['rank/cache.h', 'std::shared_mutex m;\n', 'rank/cache.h:1: a plain std mutex outside base/'],
    ['app/app.h', '/* two\nlines */ std::mutex saveMu;\n', 'app/app.h:2: a plain std mutex outside base/'],
  ];
  for (const [file, text, expected] of cases) {
    const got = findings(plant({ ...clean, [file]: text }));
    assert.equal(got.length, 1, `${file}: ${JSON.stringify(got)}`);
    assert.ok(got[0].startsWith(expected), `${file}: ${got[0]}`);
  }
});

test('a relative include is resolved beside the including file first', () => {
  // "feed.h" beside live/x.cpp is live/feed.h (allowed); "../app/app.h" from live/ is app/.
  const root = plant({ ...clean, 'live/x.cpp': '#include "feed.h"\n#include "../app/app.h"\n' });
  assert.deepEqual(
    findings(root).map((f) => f.split(': ')[0]),
    ['live/x.cpp:2'],
  );
});

test('comments and literals are not code', () => {
  assert.equal(codeOnly('a // std::mutex\nb /* x\ny */ c "s" \'q\''), 'a \nb \n c "" \'\'');
  assert.equal(codeOnly('#include "app/app.h"'), '#include "app/app.h"');
});
