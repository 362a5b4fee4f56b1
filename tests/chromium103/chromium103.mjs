// A real Chromium 103 for the smoke pass: the build that the pinned npm package
// @sparticuz/chrome-aws-lambda carries inside itself (bin/chromium.br, brotli), unpacked once into
// build/chromium-103/ beside its SwiftShader libraries (bin/swiftshader.tar.br), and unpacked again
// only when the package's version changes. Only the binary and those libraries are used: the
// package's own launch arguments and its JS entry are not (they turn off web security and change
// the audio and autoplay rules, which would hide what the pages must survive in a real 103).
import { execFileSync, spawn } from 'node:child_process';
import { createReadStream, createWriteStream, existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pipeline } from 'node:stream/promises';
import { fileURLToPath } from 'node:url';
import { createBrotliDecompress } from 'node:zlib';

const PACKAGE = '@sparticuz/chrome-aws-lambda';
const BUILD = fileURLToPath(new URL('../../build/', import.meta.url));

/** Where the browser is unpacked; `chromium` in it is the executable. */
export const CHROMIUM_103_DIR = join(BUILD, 'chromium-103');
const STAMP = join(CHROMIUM_103_DIR, 'package-version');

/**
 * The arguments it runs with under playwright-core (added to the harness's own): no sandbox (the
 * package has no sandbox helper), and the GPU in the browser process on ANGLE over the SwiftShader
 * libraries unpacked beside it, the software path the build is made for.
 */
export const CHROMIUM_103_ARGS = ['--no-sandbox', '--in-process-gpu', '--use-gl=angle', '--use-angle=swiftshader'];

function packageDir() {
  try {
    const require = createRequire(import.meta.url);
    return join(require.resolve(`${PACKAGE}/package.json`), '..');
  } catch {
    return null;
  }
}

/** A reason to skip when the package's build cannot run here (it is a Linux x64 build), else false. */
export const noChromium103 = process.platform !== 'linux' || process.arch !== 'x64'
  ? 'the packaged Chromium 103 is a Linux x64 build'
  : packageDir() ? false : `${PACKAGE} is not installed (bash scripts/setup)`;

function unbrotli(from, to, mode) {
  return pipeline(createReadStream(from), createBrotliDecompress(), createWriteStream(to, { mode }));
}

async function untarBrotli(from, dir) {
  const tar = spawn('tar', ['-x', '--no-same-owner', '-f', '-', '-C', dir], { stdio: ['pipe', 'ignore', 'pipe'] });
  let err = '';
  tar.stderr.on('data', (b) => { err += b; });
  const done = new Promise((resolve, reject) => {
    tar.on('error', reject);
    tar.on('close', (code) => (code === 0 ? resolve() : reject(new Error(`tar ${from}: ${err}`))));
  });
  await pipeline(createReadStream(from), createBrotliDecompress(), tar.stdin);
  await done;
}

/** The shared libraries the executable needs and this machine lacks (from ldd). */
function missingLibraries(exe) {
  const out = execFileSync('ldd', [exe], { encoding: 'utf8' });
  return out.split('\n').filter((l) => /not found/.test(l)).map((l) => l.trim().split(/\s/)[0]);
}

/**
 * The path of the unpacked executable, unpacking it first when the folder is missing or holds
 * another version of the package. Safe against a second test process doing the same: each
 * unpacks into a folder of its own and renames it into place.
 */
export async function ensureChromium103() {
  const pkg = packageDir();
  const version = JSON.parse(readFileSync(join(pkg, 'package.json'), 'utf8')).version;
  const exe = join(CHROMIUM_103_DIR, 'chromium');
  const ready = () => existsSync(exe) && existsSync(STAMP) && readFileSync(STAMP, 'utf8').trim() === version;
  if (!ready()) {
    mkdirSync(BUILD, { recursive: true });
    const work = `${CHROMIUM_103_DIR}.tmp-${process.pid}`;
    rmSync(work, { recursive: true, force: true });
    mkdirSync(work);
    try {
      await unbrotli(join(pkg, 'bin', 'chromium.br'), join(work, 'chromium'), 0o755);
      await untarBrotli(join(pkg, 'bin', 'swiftshader.tar.br'), work);
      writeFileSync(join(work, 'package-version'), version + '\n');
      if (!ready()) {
        rmSync(CHROMIUM_103_DIR, { recursive: true, force: true });
        renameSync(work, CHROMIUM_103_DIR);
      }
    } catch (e) {
      if (!ready()) throw e;
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  }
  const missing = missingLibraries(exe);
  if (missing.length) throw new Error(`Chromium 103 lacks shared libraries: ${missing.join(', ')} (bash scripts/setup)`);
  return exe;
}
