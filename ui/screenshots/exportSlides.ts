// Exports slides as PNG files: render, encode, ask where to save, write. The slides are taken as
// they were at the click, so edits made while a save dialog waits belong to the next export.
import { save } from '../shell/dialog';
import { writeFile } from '../shell/fs';
import { renderSlide } from './renderSlide';
import type { SlideInputs } from './slideLayout';

export interface ExportJob {
  inputs: Omit<SlideInputs, 'backgroundSize'>;
  fileName: string;
}

export interface ExportStages {
  render(job: ExportJob): Promise<HTMLCanvasElement>;
  encode(canvas: HTMLCanvasElement): Promise<Blob | null>;
  /** The chosen path, null when cancelled. */
  save(fileName: string): Promise<string | null>;
  write(path: string, bytes: Uint8Array): Promise<void>;
  free(canvas: HTMLCanvasElement): void;
}

export const pngFilter = { name: 'PNG', extensions: ['png'] };

export const defaultExportStages: ExportStages = {
  render: (job) => renderSlide(job.inputs),
  encode: (canvas) => new Promise((resolve) => canvas.toBlob(resolve, 'image/png')),
  save: (fileName) => save({ defaultPath: fileName, filters: [pngFilter] }),
  write: (path, bytes) => writeFile(path, bytes),
  free(canvas) {
    // Releases the pixel buffer now rather than whenever the collector runs; eight 10-inch
    // canvases held together would take about 250 MB.
    canvas.width = 0;
    canvas.height = 0;
  },
};

export function screenshotFileName(n: number): string {
  return `screenshot_${n}.png`;
}

/** A status line whose timed texts never clear a newer text. */
export interface StatusClock {
  show(text: string, clearAfterMs?: number): void;
  dispose(): void;
}

export function createStatusClock(setText: (text: string) => void): StatusClock {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    show(text, clearAfterMs) {
      stop();
      setText(text);
      if (clearAfterMs !== undefined) {
        timer = setTimeout(() => {
          timer = null;
          setText('');
        }, clearAfterMs);
      }
    },
    dispose: stop,
  };
}

async function timed<T>(stage: string, work: () => Promise<T>): Promise<T> {
  const start = performance.now();
  try {
    return await work();
  } finally {
    try {
      performance.measure(`studio-export:${stage}`, { start, end: performance.now() });
    } catch {
      // User Timing is a measuring aid only.
    }
  }
}

/** Renders and encodes one slide; the canvas is freed whatever happens. */
async function encodeJob(job: ExportJob, stages: ExportStages): Promise<{ bytes: Uint8Array; canvas: HTMLCanvasElement }> {
  const canvas = await timed('render', () => stages.render(job));
  try {
    const blob = await timed('encode', () => stages.encode(canvas));
    if (!blob || blob.size === 0) throw new Error('The slide could not be encoded as PNG');
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return { bytes, canvas };
  } catch (error) {
    stages.free(canvas);
    throw error;
  }
}

async function saveJob(job: ExportJob, stages: ExportStages): Promise<boolean> {
  const { bytes, canvas } = await encodeJob(job, stages);
  try {
    const path = await timed('dialog', () => stages.save(job.fileName));
    if (path === null) return false;
    await timed('write', () => stages.write(path, bytes));
    return true;
  } finally {
    stages.free(canvas);
  }
}

export async function exportOne(job: ExportJob, stages: ExportStages, status: StatusClock): Promise<void> {
  status.show('Rendering...');
  try {
    const written = await saveJob(job, stages);
    if (written) status.show('Saved!', 2000);
    else status.show('');
  } catch (error) {
    console.error('[Kestrava] Screenshot export failed:', error);
    status.show('Failed', 3000);
  }
}

export async function exportAll(jobs: ReadonlyArray<ExportJob>, stages: ExportStages, status: StatusClock): Promise<void> {
  try {
    for (let m = 0; m < jobs.length; m += 1) {
      status.show(`${m + 1}/${jobs.length}...`);
      if (!(await saveJob(jobs[m], stages))) break;
    }
    status.show('Done!', 3000);
  } catch (error) {
    console.error('[Kestrava] Screenshot export failed:', error);
    status.show('Failed', 3000);
  }
}
