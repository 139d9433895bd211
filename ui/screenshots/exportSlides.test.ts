import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStatusClock, exportAll, exportOne, screenshotFileName, type ExportJob, type ExportStages } from './exportSlides';
import type { PngEncoder } from './pngEncoder';

function job(n: number): ExportJob {
  return { inputs: { slide: { headline: `H${n}` } } as ExportJob['inputs'], fileName: screenshotFileName(n) };
}

/** An encoder whose PNG for each canvas comes from `png` (called in the order the canvases are taken). */
function encodeWith(png: () => Promise<Blob | null>): PngEncoder {
  return { take: async () => ({ png: png() }) };
}

const pngBytes = () => new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });

function fakeStages(over: Partial<ExportStages> = {}) {
  const written: Array<[string, number]> = [];
  const offered: string[] = [];
  const freed: HTMLCanvasElement[] = [];
  const rendered: string[] = [];
  const stages: ExportStages = {
    render: async (j) => {
      rendered.push(j.inputs.slide.headline);
      return document.createElement('canvas');
    },
    encoder: encodeWith(async () => pngBytes()),
    save: async (name) => {
      offered.push(name);
      return `/out/${name}`;
    },
    write: async (path, bytes) => {
      written.push([path, bytes.length]);
    },
    free: (c) => freed.push(c),
    ...over,
  };
  return { stages, written, offered, freed, rendered };
}

function statusLog() {
  const texts: string[] = [];
  const clock = createStatusClock((t) => texts.push(t));
  return { texts, clock, last: () => texts[texts.length - 1] };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('exporting one slide', () => {
  it('writes the PNG, shows "Saved!" for 2 seconds and frees the canvas', async () => {
    const f = fakeStages();
    const s = statusLog();
    await exportOne(job(3), f.stages, s.clock);
    expect(f.offered).toEqual(['screenshot_3.png']);
    expect(f.written).toEqual([['/out/screenshot_3.png', 4]]);
    expect(f.freed).toHaveLength(1);
    expect(s.texts).toEqual(['Rendering...', 'Saved!']);
    vi.advanceTimersByTime(2000);
    expect(s.last()).toBe('');
  });

  it.each([
    ['a null blob', { encoder: encodeWith(async () => null) }],
    ['an empty blob', { encoder: encodeWith(async () => new Blob([])) }],
    ['a failing encoder', { encoder: encodeWith(async () => Promise.reject(new Error('worker crashed'))) }],
    ['pixels that cannot be taken', { encoder: { take: async () => Promise.reject(new Error('no bitmap')) } }],
    ['a refused write', { write: async () => Promise.reject('forbidden path: /out') }],
    ['a failing dialog', { save: async () => Promise.reject('no dialog') }],
    ['a failing render', { render: async () => Promise.reject(new Error('A font of the slide could not be loaded')) }],
  ])('reports "Failed" for 3 seconds after %s, writing nothing', async (_label, over) => {
    const f = fakeStages(over as Partial<ExportStages>);
    const s = statusLog();
    await exportOne(job(1), f.stages, s.clock);
    expect(s.last()).toBe('Failed');
    if (!('write' in over)) expect(f.written).toEqual([]);
    vi.advanceTimersByTime(2999);
    expect(s.last()).toBe('Failed');
    vi.advanceTimersByTime(1);
    expect(s.last()).toBe('');
  });

  it('clears the status when the dialog is cancelled', async () => {
    const f = fakeStages({ save: async () => null });
    const s = statusLog();
    await exportOne(job(1), f.stages, s.clock);
    expect(s.last()).toBe('');
    expect(f.written).toEqual([]);
    expect(f.freed).toHaveLength(1);
  });

  it('a new export inside "Saved!"\'s two seconds keeps its own status', async () => {
    let release: (path: string | null) => void = () => {};
    const s = statusLog();
    await exportOne(job(1), fakeStages().stages, s.clock);
    vi.advanceTimersByTime(1500);
    const slow = fakeStages({ save: () => new Promise((r) => (release = r)) });
    const running = exportOne(job(2), slow.stages, s.clock);
    await vi.advanceTimersByTimeAsync(1000);
    expect(s.last()).toBe('Rendering...');
    release('/out/x.png');
    await running;
    expect(s.last()).toBe('Saved!');
  });
});

describe('exporting all slides', () => {
  it('numbers the files by exported count and shows progress', async () => {
    const f = fakeStages();
    const s = statusLog();
    await exportAll([1, 2, 3].map(job), f.stages, s.clock);
    expect(f.offered).toEqual(['screenshot_1.png', 'screenshot_2.png', 'screenshot_3.png']);
    expect(f.written).toHaveLength(3);
    expect(f.freed).toHaveLength(3);
    expect(s.texts).toEqual(['1/3...', '2/3...', '3/3...', 'Done!']);
  });

  it('stops at a cancelled dialog and still says "Done!"', async () => {
    let calls = 0;
    const f = fakeStages({ save: async (n) => (++calls === 2 ? null : `/out/${n}`) });
    const s = statusLog();
    await exportAll([1, 2, 3].map(job), f.stages, s.clock);
    expect(f.written.map(([p]) => p)).toEqual(['/out/screenshot_1.png']);
    expect(f.rendered).toEqual(['H1', 'H2']);
    expect(s.last()).toBe('Done!');
  });

  it('keeps written files and says "Failed" when a later slide fails', async () => {
    let calls = 0;
    const f = fakeStages({ encoder: encodeWith(async () => (++calls === 2 ? null : new Blob([new Uint8Array([1])]))) });
    const s = statusLog();
    await exportAll([1, 2, 3].map(job), f.stages, s.clock);
    expect(f.written).toHaveLength(1);
    expect(s.last()).toBe('Failed');
    // Slide 3 may be drawn while slide 2 still encodes; whatever was drawn is freed.
    expect(f.freed).toHaveLength(f.rendered.length);
  });

  it('opens each dialog before taking its pixels and goes on while slides encode, writing in slide order as each encode finishes', async () => {
    const log: string[] = [];
    let alive = 0;
    let mostAlive = 0;
    // Slide 1 encodes slowest, slide 2 fastest: the files must still be written 1, 2, 3.
    const encodeMs = [300, 50, 100];
    let taken = 0;
    const f = fakeStages({
      render: async (j) => {
        log.push(`render ${j.inputs.slide.headline}`);
        mostAlive = Math.max(mostAlive, ++alive);
        return document.createElement('canvas');
      },
      encoder: {
        take: async () => {
          const n = ++taken;
          log.push(`take ${n}`);
          return { png: new Promise((done) => setTimeout(() => (log.push(`encoded ${n}`), done(pngBytes())), encodeMs[n - 1])) };
        },
      },
      prepare: (j) => log.push(`prepare ${j.inputs.slide.headline}`),
      save: async (name) => {
        log.push(`dialog ${name}`);
        return `/out/${name}`;
      },
      write: (path) => {
        log.push(`write ${path}`);
        return new Promise<void>((done) => setTimeout(() => (log.push(`written ${path}`), done()), 10));
      },
      free: () => {
        alive -= 1;
      },
    });
    const s = statusLog();
    const run = exportAll([1, 2, 3].map(job), f.stages, s.clock);
    await vi.advanceTimersByTimeAsync(1000);
    await run;
    expect(log).toEqual([
      // Each dialog opens before its slide's pixels are taken: taking them runs the drawing.
      'render H1',
      'dialog screenshot_1.png',
      'prepare H2',
      'take 1',
      'render H2',
      'dialog screenshot_2.png',
      'prepare H3',
      'take 2',
      'render H3',
      'dialog screenshot_3.png',
      'take 3',
      'encoded 2',
      'encoded 3',
      'encoded 1',
      'write /out/screenshot_1.png',
      'written /out/screenshot_1.png',
      'write /out/screenshot_2.png',
      'written /out/screenshot_2.png',
      'write /out/screenshot_3.png',
      'written /out/screenshot_3.png',
    ]);
    expect(mostAlive).toBe(1);
    expect(alive).toBe(0);
    expect(s.texts).toEqual(['1/3...', '2/3...', '3/3...', 'Done!']);
  });

  it('reports a slide that fails to encode only after the files ahead of it are written, writing none after it', async () => {
    const encodes = [
      () => new Promise<Blob>((done) => setTimeout(() => done(pngBytes()), 200)),
      () => Promise.reject(new Error('worker crashed')),
      async () => pngBytes(),
    ];
    let n = 0;
    const f = fakeStages({ encoder: encodeWith(() => encodes[n++]()) });
    const s = statusLog();
    const run = exportAll([1, 2, 3].map(job), f.stages, s.clock);
    await vi.advanceTimersByTimeAsync(100);
    expect(s.last()).not.toBe('Failed');
    await vi.advanceTimersByTimeAsync(200);
    await run;
    expect(f.written.map(([p]) => p)).toEqual(['/out/screenshot_1.png']);
    expect(s.last()).toBe('Failed');
  });

  it('reports pixels that cannot be taken once their open dialog is answered, writing nothing of that slide', async () => {
    let n = 0;
    let answer: (path: string | null) => void = () => {};
    const f = fakeStages({
      encoder: { take: async () => (++n === 2 ? Promise.reject(new Error('canvas lost')) : { png: Promise.resolve(pngBytes()) }) },
      save: (name) => (f.offered.push(name), new Promise((done) => (answer = done))),
    });
    const s = statusLog();
    const run = exportAll([1, 2, 3].map(job), f.stages, s.clock);
    await vi.advanceTimersByTimeAsync(0);
    answer('/out/screenshot_1.png');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.offered).toEqual(['screenshot_1.png', 'screenshot_2.png']);
    expect(s.last()).toBe('2/3...');
    answer('/out/screenshot_2.png');
    await run;
    expect(f.written.map(([p]) => p)).toEqual(['/out/screenshot_1.png']);
    expect(f.rendered).toEqual(['H1', 'H2']);
    expect(f.freed).toHaveLength(2);
    expect(s.last()).toBe('Failed');
  });

  it('after a cancel renders nothing more and still writes the slides ahead of it once they are encoded', async () => {
    let calls = 0;
    const f = fakeStages({
      encoder: encodeWith(() => new Promise((done) => setTimeout(() => done(pngBytes()), 100))),
      save: async (name) => (++calls === 2 ? null : `/out/${name}`),
    });
    const s = statusLog();
    const run = exportAll([1, 2, 3].map(job), f.stages, s.clock);
    await vi.advanceTimersByTimeAsync(0);
    expect(f.rendered).toEqual(['H1', 'H2']);
    expect(f.written).toEqual([]);
    expect(s.last()).toBe('2/3...');
    await vi.advanceTimersByTimeAsync(100);
    await run;
    expect(f.written.map(([p]) => p)).toEqual(['/out/screenshot_1.png']);
    expect(f.rendered).toEqual(['H1', 'H2']);
    expect(s.last()).toBe('Done!');
  });

  it('reports a failed write while later slides encode, asking for no path after it is known, with every canvas freed', async () => {
    let alive = 0;
    const attempted: string[] = [];
    const f = fakeStages({
      render: async () => (alive++, document.createElement('canvas')),
      // Slide 1's write fails while slide 2's dialog is open.
      save: (name) => new Promise((done) => setTimeout(() => (f.offered.push(name), done(`/out/${name}`)), 100)),
      write: (path) => {
        attempted.push(path);
        return new Promise((_, fail) => setTimeout(() => fail('forbidden path: /out'), 50));
      },
      free: () => {
        alive -= 1;
      },
    });
    const s = statusLog();
    const run = exportAll([1, 2, 3].map(job), f.stages, s.clock);
    await vi.advanceTimersByTimeAsync(1000);
    await run;
    expect(s.last()).toBe('Failed');
    expect(attempted).toEqual(['/out/screenshot_1.png']);
    expect(f.offered).toEqual(['screenshot_1.png', 'screenshot_2.png']);
    expect(alive).toBe(0);
  });
});
