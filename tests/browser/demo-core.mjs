// The real core for overlay tests, with the demo simulator counting on machine 1: a configuration
// whose first connection is the demo at 20× speed and a machine file that says counting runs.
// Layouts are saved through the core's layout endpoint.
import { startCore } from '../pages/core.mjs';

/** A started core with the demo counting: what startCore gives, and `saveLayout(name, doc)`. */
export async function startDemoCore() {
  const core = await startCore({
    files: {
      'config.json': JSON.stringify({ conns: [{ demo: true, demoSpeed: 20, auto: true }] }),
      'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
    },
  });
  core.saveLayout = async (name, doc) => {
    const res = await fetch(core.url('/api/layout?name=' + encodeURIComponent(name)), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(doc),
    });
    if (!res.ok) throw new Error(`saving layout ${name}: ${res.status} ${await res.text()}`);
  };
  return core;
}
