/**
 * Where the page's main thread spends its time, from Chromium's own trace (CDP Tracing) and React's
 * commits (a stand-in for the React DevTools hook): the time of a span split into script, style,
 * layout, paint, image decoding and garbage collection; the tasks over 50 ms; and how many React
 * components rendered. Counts of work rather than wall time, so they stay readable on a loaded machine.
 */
import type { CDPSession, Page } from 'playwright-core';

/** Installed before the page's scripts: React reports every commit to it. Source text, like the bench's probe. */
export const RENDER_COUNTER = `
  (() => {
    const counter = { commits: 0, rendered: 0, byName: new Map() };
    window.__renders = counter;
    // Function, class, forwardRef, memo and simple memo components.
    const COMPONENT = new Set([0, 1, 11, 14, 15]);
    const nameOf = (fiber) => { const t = fiber.type && (fiber.type.type || fiber.type.render || fiber.type); return (t && (t.displayName || t.name)) || 'anonymous'; };
    // A child list shared with the previous tree was not rendered again (the parent bailed out).
    const walk = (fiber) => {
      for (let f = fiber; f; f = f.sibling) {
        const rendered = f.alternate === null || (f.flags & 1) === 1;
        if (rendered && COMPONENT.has(f.tag)) {
          counter.rendered += 1;
          const name = nameOf(f);
          counter.byName.set(name, (counter.byName.get(name) || 0) + 1);
        }
        if (f.child && (f.alternate === null || f.child !== f.alternate.child)) walk(f.child);
      }
    };
    window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true,
      renderers: new Map(),
      inject() { return 1; },
      checkDCE() {},
      onScheduleFiberRoot() {},
      onCommitFiberUnmount() {},
      onPostCommitFiberRoot() {},
      onCommitFiberRoot(_id, root) {
        counter.commits += 1;
        const current = root.current;
        if (current && current.child && (current.alternate === null || current.child !== current.alternate.child)) walk(current.child);
      },
    };
  })();
`;

export interface RenderCount {
  commits: number;
  rendered: number;
  byName: Record<string, number>;
}

export async function renderCount(page: Page): Promise<RenderCount> {
  return page.evaluate(() => {
    const c = (window as unknown as { __renders: { commits: number; rendered: number; byName: Map<string, number> } }).__renders;
    return { commits: c.commits, rendered: c.rendered, byName: Object.fromEntries(c.byName) };
  });
}

export function renderDelta(before: RenderCount, after: RenderCount): RenderCount {
  const byName: Record<string, number> = {};
  for (const [name, n] of Object.entries(after.byName)) {
    const d = n - (before.byName[name] ?? 0);
    if (d > 0) byName[name] = d;
  }
  return { commits: after.commits - before.commits, rendered: after.rendered - before.rendered, byName };
}

interface TraceEvent {
  name: string;
  cat: string;
  ph: string;
  ts: number;
  dur?: number;
  /** The thread's own CPU time in the event (µs): what the load of other processes does not inflate. */
  tdur?: number;
  pid: number;
  tid: number;
  args?: { name?: string; data?: Record<string, unknown> };
}

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame',
  'v8.execute',
  'blink.user_timing',
  'toplevel',
].join(',');

export class Trace {
  private events: TraceEvent[] = [];
  private constructor(private readonly session: CDPSession) {}

  static async start(page: Page): Promise<Trace> {
    const session = await page.context().newCDPSession(page);
    const trace = new Trace(session);
    session.on('Tracing.dataCollected', (message) => {
      trace.events.push(...(message.value as unknown as TraceEvent[]));
    });
    await session.send('Tracing.start', { categories: CATEGORIES, transferMode: 'ReportEvents' });
    return trace;
  }

  async stop(): Promise<Spans> {
    const done = new Promise<void>((resolve) => this.session.once('Tracing.tracingComplete', () => resolve()));
    await this.session.send('Tracing.end');
    await done;
    await this.session.detach();
    return new Spans(this.events);
  }
}

/** What each event's own time (its duration less its children's) counts as. */
function kindOf(name: string): string {
  if (/^(FunctionCall|EvaluateScript|v8\.|TimerFire|EventDispatch|FireAnimationFrame|RunMicrotasks|V8\.|v8::|ResizeObserver|IntersectionObserver|HandlePostMessage|XHRReadyStateChange|ParseHTML|CompileScript|CompileCode|CacheScript|BackgroundDeserialize|FireIdleCallback|RunMicrotask|MutationObserver)/.test(name)) return 'script';
  if (/^(UpdateLayoutTree|RecalculateStyles|ParseAuthorStyleSheet|ScheduleStyleRecalculation)/.test(name)) return 'style';
  if (/^(Layout|UpdateLayerTree|UpdateLayer|PrePaint|Layerize|IntersectionObserverController)/.test(name)) return 'layout';
  if (/^(Paint|PaintImage|Commit|CompositeLayers|RasterTask|PaintSetup|UpdateLayerTree)/.test(name)) return 'paint';
  if (/(Decode|ImageDecode|Decode Image|Resize Image)/i.test(name)) return 'decode';
  if (/GC|GCEvent|BlinkGC/.test(name)) return 'gc';
  return 'other';
}

export interface Breakdown {
  script: number;
  style: number;
  layout: number;
  paint: number;
  decode: number;
  gc: number;
  other: number;
  longTasks: number[];
  /** The main thread's CPU time in each of those tasks: far below the task's length, the rest was the machine's. */
  longTaskCpu: number[];
}

export class Spans {
  private readonly main: TraceEvent[];
  private readonly marks: TraceEvent[];

  constructor(events: TraceEvent[]) {
    const thread = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
    this.main = thread
      ? events.filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X' && typeof e.dur === 'number').sort((a, b) => a.ts - b.ts || b.dur! - a.dur!)
      : [];
    this.marks = events.filter((e) => e.cat.includes('blink.user_timing'));
  }

  /** The trace time (µs) of a performance mark the page set, for turning page times into trace times. */
  markTs(name: string): number | null {
    const mark = this.marks.find((e) => e.name === name);
    return mark ? mark.ts : null;
  }

  /**
   * The main thread's own CPU time per kind between two trace times (µs), in ms (thread time, so
   * the load of other processes does not count), and its tasks over 50 ms of wall time.
   */
  between(from: number, to: number): Breakdown {
    const total: Breakdown = { script: 0, style: 0, layout: 0, paint: 0, decode: 0, gc: 0, other: 0, longTasks: [], longTaskCpu: [] };
    const inside = this.main.filter((e) => e.ts >= from && e.ts + e.dur! <= to);
    const stack: Array<{ event: TraceEvent; own: number }> = [];
    const close = (until: number) => {
      while (stack.length > 0 && stack[stack.length - 1]!.event.ts + stack[stack.length - 1]!.event.dur! <= until) {
        const { event, own } = stack.pop()!;
        if (event.name !== 'RunTask' && event.name !== 'ThreadControllerImpl::RunTask') {
          total[kindOf(event.name) as Exclude<keyof Breakdown, 'longTasks' | 'longTaskCpu'>] += own / 1000;
        }
      }
    };
    for (const event of inside) {
      close(event.ts);
      if (event.name === 'RunTask' && event.dur! > 50_000) {
        total.longTasks.push(event.dur! / 1000);
        total.longTaskCpu.push((event.tdur ?? event.dur!) / 1000);
      }
      const cpu = event.tdur ?? event.dur!;
      const parent = stack[stack.length - 1];
      if (parent) parent.own -= cpu;
      stack.push({ event, own: cpu });
    }
    close(Number.POSITIVE_INFINITY);
    return total;
  }
}

export function addBreakdowns(a: Breakdown, b: Breakdown): Breakdown {
  return {
    script: a.script + b.script,
    style: a.style + b.style,
    layout: a.layout + b.layout,
    paint: a.paint + b.paint,
    decode: a.decode + b.decode,
    gc: a.gc + b.gc,
    other: a.other + b.other,
    longTasks: [...a.longTasks, ...b.longTasks],
    longTaskCpu: [...a.longTaskCpu, ...b.longTaskCpu],
  };
}

export function breakdownText(b: Breakdown, per = 1): string {
  const f = (v: number) => (v / per).toFixed(1);
  return `script ${f(b.script)}, style ${f(b.style)}, layout ${f(b.layout)}, paint ${f(b.paint)}, decode ${f(b.decode)}, gc ${f(b.gc)}, other ${f(b.other)} ms`;
}
