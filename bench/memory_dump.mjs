// Chromium's own memory accounting, per process and allocator (the memory-infra trace): a dump
// taken at chosen moments, so a benchmark can say which part of a renderer grew — V8, Oilpan
// (blink_gc), PartitionAlloc's partitions, malloc, Skia's caches, the compositor's tiles, the
// font caches, canvas and other shared memory.
//   const dumps = await memoryDumps(browser); await dumps.take(); ...; const list = await dumps.end();

/**
 * Starts a memory-infra trace on a browser-level CDP session. `take()` asks for one detailed
 * dump; `end()` stops the trace and resolves to the dumps in order, each a Map pid → Map
 * allocator path → bytes (only the top two levels of each allocator's path, e.g. "v8/main",
 * "partition_alloc/partitions").
 */
export async function memoryDumps(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  await cdp.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['disabled-by-default-memory-infra'], memoryDumpConfig: { triggers: [] } },
  });
  const guids = [];
  return {
    async take() {
      // A dump can fail while another is still being taken: ask again a few times.
      for (let i = 0; i < 5; i++) {
        const r = await cdp.send('Tracing.requestMemoryDump', { deterministic: true, levelOfDetail: 'detailed' });
        if (r.success) {
          guids.push(r.dumpGuid);
          return true;
        }
        await new Promise((resolve) => setTimeout(resolve, 1000));
      }
      console.error('memory dump failed');
      return false;
    },
    async end() {
      const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      await done;
      // The trace names its dumps apart from the guids the requests return: take them in order.
      const ids = [];
      for (const e of events) {
        if (e.ph === 'v' && e.args && e.args.dumps && e.args.dumps.allocators && !ids.includes(e.id)) ids.push(e.id);
      }
      return ids.slice(-guids.length).map((id) => {
        const byPid = new Map();
        for (const e of events) {
          if (e.ph !== 'v' || e.id !== id || !e.args || !e.args.dumps || !e.args.dumps.allocators) continue;
          const sizes = byPid.get(e.pid) || new Map();
          for (const [path, a] of Object.entries(e.args.dumps.allocators || {})) {
            const parts = path.split('/');
            if (parts.length > 2) continue; // the top two levels hold their children's sums
            const size = a.attrs && a.attrs.size ? parseInt(a.attrs.size.value, 16) : 0;
            if (size > 0) sizes.set(path, size);
          }
          byPid.set(e.pid, sizes);
        }
        return byPid;
      });
    },
  };
}

/** The allocators that grew most from dump `a` to `b` in process `pid`: [path, MB before, MB after]. */
export function grewMost(a, b, pid, n = 8) {
  const x = a.get(pid) || new Map();
  const y = b.get(pid) || new Map();
  return [...y].map(([k, v]) => [k, (x.get(k) || 0) / 1048576, v / 1048576])
    .sort((p, q) => (q[2] - q[1]) - (p[2] - p[1])).slice(0, n);
}
