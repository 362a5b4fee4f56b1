// The counter-board emulator (build/bin/rxq7-emu) on a pseudo-terminal, for the console's tests
// that need a real board on a serial port:
//   const board = await startBoard('kvr-console-emu-');       // a new temporary folder
//   board.link      the device path to give the core ("<dir>/rxq7", a link to the pseudo-terminal)
//   board.control('send $CNT,…')  one control line ("send TEXT" writes TEXT and CR LF to the core)
//   board.emu, board.dir          the process and the folder; the test kills and removes them
// `args(dir)` gives extra emulator options that name files in the folder (for example a key).
import { spawn } from 'node:child_process';
import { existsSync, lstatSync, mkdtempSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { until } from './browser.mjs';

export const EMU = fileURLToPath(new URL('../../build/bin/rxq7-emu', import.meta.url));

/** A reason to skip when the emulator is not built, else false. */
export const noEmu = existsSync(EMU) ? false : 'rxq7-emu is not built';

export async function startBoard(prefix, args = () => []) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  const link = join(dir, 'rxq7');
  const emu = spawn(EMU, ['--idle', ...args(dir), link], { stdio: ['pipe', 'ignore', 'inherit'] });
  await until(() => {
    try {
      return lstatSync(link).isSymbolicLink() && statSync(link).isCharacterDevice();
    } catch {
      return false;
    }
  }, 'the emulator\'s device');
  return { dir, link, emu, control: (line) => emu.stdin.write(line + '\n') };
}
