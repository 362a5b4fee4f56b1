// Splits a Chromium trace into what the browser spent its threads on: the exclusive time of each
// complete event ('X', with its dur), nested events taken out of their parents, added to the class
// of the event or of its nearest classed ancestor (else "other"). Used by the page benchmarks to
// say where an update's time goes in every process, not only in script.

/** The trace categories the split reads. */
export const TRACE_CATEGORIES = [
  'devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'viz', 'gpu',
  'v8', 'toplevel', 'benchmark',
];

// Event name → class. Names not listed take their nearest listed ancestor's class.
const CLASSES = [
  ['script', ['FunctionCall', 'EvaluateScript', 'TimerFire', 'FireAnimationFrame', 'EventDispatch',
    'RunMicrotasks', 'v8.callFunction', 'v8.run', 'v8.compile', 'V8.GCScavenger', 'MajorGC', 'MinorGC']],
  ['style', ['UpdateLayoutTree', 'RecalculateStyles', 'Document::updateStyle']],
  ['layout', ['Layout', 'LocalFrameView::layout']],
  ['paint', ['Paint', 'PrePaint', 'PaintImage', 'UpdateLayer', 'Layerize', 'LocalFrameView::RunPaintLifecyclePhase',
    'LocalFrameView::RunPrePaintLifecyclePhase']],
  ['raster', ['RasterTask', 'ImageDecodeTask', 'TileManager::PrepareTiles', 'RasterBufferProvider::OrderingBarrier']],
  ['compositor', ['ProxyMain::BeginMainFrame::commit', 'ProxyImpl::ScheduledActionCommit', 'Commit',
    'ActivateLayerTree', 'LayerTreeHostImpl::PrepareToDraw', 'LayerTreeHostImpl::DrawLayers',
    'LayerTreeHostImpl::BeginImplFrame', 'Scheduler::BeginFrame', 'PipelineReporter', 'Graphics.Pipeline']],
  ['display', ['Display::DrawAndSwap', 'DirectRenderer::DrawFrame', 'SkiaRenderer::SwapBuffers',
    'SkiaOutputSurfaceImplOnGpu::SwapBuffers', 'Display::BeginFrame', 'DisplayScheduler::OnBeginFrame',
    'SurfaceAggregator::Aggregate']],
];
const CLASS_OF = new Map(CLASSES.flatMap(([cls, names]) => names.map((n) => [n, cls])));

/**
 * ms per class over the trace's events: { script, style, layout, paint, raster, compositor,
 * display, other }.
 */
export function splitTrace(events) {
  const out = Object.fromEntries([...CLASSES.map(([c]) => c), 'other'].map((c) => [c, 0]));
  const threads = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !(e.dur > 0)) continue;
    const key = e.pid + ':' + e.tid;
    if (!threads.has(key)) threads.set(key, []);
    threads.get(key).push(e);
  }
  for (const list of threads.values()) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const stack = []; // { end, cls, self }
    const close = (until) => {
      while (stack.length && stack[stack.length - 1].end <= until) {
        const f = stack.pop();
        out[f.cls] += f.self / 1000;
      }
    };
    for (const e of list) {
      close(e.ts);
      const parent = stack[stack.length - 1];
      if (parent) parent.self -= Math.min(e.dur, parent.end - e.ts);
      const cls = CLASS_OF.get(e.name) || (parent ? parent.cls : 'other');
      stack.push({ end: e.ts + e.dur, cls, self: e.dur });
    }
    close(Infinity);
  }
  return out;
}

// The events that mark a frame: the display compositor drawing and swapping (once per frame
// the browser shows, in the GPU or browser process) and a renderer main thread's frame (a page
// lifecycle).
export const FRAME_EVENTS = ['Display::DrawAndSwap', 'ProxyMain::BeginMainFrame'];

/**
 * How many of each frame event the trace holds, per process: { name: { pid: count } }, and
 * `name` → total under `all`.
 */
export function countFrames(events) {
  const out = Object.fromEntries(FRAME_EVENTS.map((n) => [n, {}]));
  const all = Object.fromEntries(FRAME_EVENTS.map((n) => [n, 0]));
  for (const e of events) {
    if ((e.ph !== 'X' && e.ph !== 'B') || !(e.name in out)) continue;
    out[e.name][e.pid] = (out[e.name][e.pid] || 0) + 1;
    all[e.name]++;
  }
  return { perProcess: out, all };
}
