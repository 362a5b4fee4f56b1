// Launches the machine's Chromium through playwright-core for the browser tests: the browser is
// $KVR_CHROMIUM, else the first of chromium, chromium-browser, google-chrome on PATH.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

function findBrowser() {
  if (process.env.KVR_CHROMIUM) return process.env.KVR_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$1"', 'sh', name], { encoding: 'utf8' }).trim() || null;
    } catch { /* not on PATH */ }
  }
  return null;
}

export const BROWSER = findBrowser();

/** A reason to skip when no browser is found, else false. */
export const noBrowser = BROWSER ? false : 'no Chromium found (set KVR_CHROMIUM)';

export function launch() {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({ executablePath: BROWSER, args: root ? ['--no-sandbox'] : [] });
}
