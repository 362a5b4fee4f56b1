// Chromium's own memory accounting, per process and allocator (the memory-infra trace): a dump
// taken at chosen moments, so a benchmark can say which part of a renderer grew — V8, Oilpan
// (blink_gc), PartitionAlloc's partitions, malloc, Skia's caches, the compositor's tiles, the
// font caches, canvas and other shared memory.
//   const dumps = await memoryDumps(browser); const a = await dumps.take(); ...; grewMost(a, b, pid)

/**
 * `take()` traces one detailed dump (a trace of its own, so a long run fills no trace buffer) and
 * resolves to a Map pid → Map allocator path → bytes (only the top two levels of each
 * allocator's path, e.g. "v8/main", "partition_alloc/partitions"), empty when the dump failed.
 */
export async function memoryDumps(browser) {
  const cdp = await browser.newBrowserCDPSession();
  let events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  return {
    async take() {
      events = [];
      await cdp.send('Tracing.start', {
        transferMode: 'ReportEvents',
        traceConfig: { includedCategories: ['disabled-by-default-memory-infra'], memoryDumpConfig: { triggers: [] } },
      });
      let ok = false;
      // A dump can fail while another is still being taken: ask again a few times.
      for (let i = 0; i < 5 && !ok; i++) {
        ok = (await cdp.send('Tracing.requestMemoryDump', { deterministic: true, levelOfDetail: 'detailed' })).success;
        if (!ok) await new Promise((resolve) => setTimeout(resolve, 1000));
      }
      const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      await done;
      const byPid = new Map();
      if (!ok) {
        console.error('memory dump failed');
        return byPid;
      }
      for (const e of events) {
        if (e.ph !== 'v' || !e.args || !e.args.dumps || !e.args.dumps.allocators) continue;
        const sizes = byPid.get(e.pid) || new Map();
        for (const [path, a] of Object.entries(e.args.dumps.allocators)) {
          if (path.split('/').length > 2) continue; // the top two levels hold their children's sums
          const size = a.attrs && a.attrs.size ? parseInt(a.attrs.size.value, 16) : 0;
          if (size > 0) sizes.set(path, size);
        }
        byPid.set(e.pid, sizes);
      }
      return byPid;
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
