// Exports slides as PNG files: render, encode, ask where to save, write. The slides are taken as
// they were at the click, so edits made while a save dialog waits belong to the next export.
import { save } from '../shell/dialog';
import { writeFile } from '../shell/fs';
import { defaultRenderDeps, loadDecodedImage, renderSlide, type LoadedImage, type RenderDeps } from './renderSlide';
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
  /**
   * Starts fetching and decoding what the job's render will draw, while the slide before it is
   * still being encoded or waits for its dialog; the render then finds it ready. Never fails:
   * whatever cannot be prepared is loaded by the render itself.
   */
  prepare?(job: ExportJob): void;
}

export const pngFilter = { name: 'PNG', extensions: ['png'] };

// The images a prepared job's render draws, by path, each fetched and decoded once for that job.
// Keyed by the job itself, so a job whose render never comes (a cancelled run) lets them go.
const preparedImages = new WeakMap<ExportJob, Map<string, Promise<LoadedImage>>>();

function prepareImages(job: ExportJob): void {
  const start = performance.now();
  const images = new Map<string, Promise<LoadedImage>>();
  for (const path of [job.inputs.template.bgImage, job.inputs.slide.filePath]) {
    if (!path || images.has(path)) continue;
    const loading = loadDecodedImage(path);
    loading.catch(() => {}); // the render reports a failed load in its own way
    images.set(path, loading);
  }
  preparedImages.set(job, images);
  void Promise.allSettled(images.values()).then(() => {
    try {
      performance.measure('studio-export:prepare', { start, end: performance.now() });
    } catch {
      // User Timing is a measuring aid only.
    }
  });
}

function renderJob(job: ExportJob): Promise<HTMLCanvasElement> {
  const images = preparedImages.get(job);
  if (!images) return renderSlide(job.inputs);
  preparedImages.delete(job);
  const deps: RenderDeps = { ...defaultRenderDeps, loadImage: (path) => images.get(path) ?? defaultRenderDeps.loadImage(path) };
  const release = () => {
    // The canvas holds what it drew; the decoded pictures go now instead of at the next collection.
    for (const loading of images.values()) {
      loading.then((image) => {
        if (image instanceof HTMLImageElement) image.removeAttribute('src');
      }, () => {});
    }
  };
  return renderSlide(job.inputs, deps).finally(release);
}

export const defaultExportStages: ExportStages = {
  render: renderJob,
  prepare: prepareImages,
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

/**
 * Renders and encodes one slide. The canvas is freed as soon as its PNG bytes exist (or the
 * render fails): only the bytes are written, and a canvas kept through a dialog and a write
 * would be one more full-size pixel buffer alive while the next slide renders.
 */
async function encodeJob(job: ExportJob, stages: ExportStages, next?: ExportJob): Promise<EncodedSlide> {
  const canvas = await timed('render', () => stages.render(job));
  try {
    // The next slide's pictures decode on the engine's own threads while this one encodes.
    if (next) stages.prepare?.(next);
    const blob = await timed('encode', () => stages.encode(canvas));
    if (!blob || blob.size === 0) throw new Error('The slide could not be encoded as PNG');
    return { bytes: new Uint8Array(await blob.arrayBuffer()) };
  } finally {
    stages.free(canvas);
  }
}

interface EncodedSlide {
  bytes: Uint8Array;
}

async function writeEncoded(encoded: EncodedSlide, path: string, stages: ExportStages): Promise<void> {
  await timed('write', () => stages.write(path, encoded.bytes));
}

/** The chosen path, or null when the dialog was cancelled. */
function choosePath(job: ExportJob, stages: ExportStages): Promise<string | null> {
  return timed('dialog', () => stages.save(job.fileName));
}

export async function exportOne(job: ExportJob, stages: ExportStages, status: StatusClock): Promise<void> {
  status.show('Rendering...');
  try {
    const encoded = await encodeJob(job, stages);
    const path = await choosePath(job, stages);
    if (path === null) {
      status.show('');
      return;
    }
    await writeEncoded(encoded, path, stages);
    status.show('Saved!', 2000);
  } catch (error) {
    console.error('[Kestrava] Screenshot export failed:', error);
    status.show('Failed', 3000);
  }
}

/**
 * Exports the slides one after the other, each with its own dialog. Once a slide's path is
 * chosen, its file is written while the next slide renders and encodes, so the page never waits
 * for a write; nothing of the next slide is drawn before the user has answered the dialog
 * before it. Failures are reported in slide order: a write that fails is reported even when the
 * next slide is already encoded, and a later slide's failure only once the earlier file is
 * written. At most one canvas is alive at a time, and the bytes of at most two slides.
 */
export async function exportAll(jobs: ReadonlyArray<ExportJob>, stages: ExportStages, status: StatusClock): Promise<void> {
  let ahead: Promise<EncodedSlide> | null = null;
  try {
    for (let m = 0; m < jobs.length; m += 1) {
      status.show(`${m + 1}/${jobs.length}...`);
      const current = ahead ?? encodeJob(jobs[m], stages, jobs[m + 1]);
      ahead = null;
      const encoded = await current;
      const path = await choosePath(jobs[m], stages);
      if (path === null) break;
      const writing = writeEncoded(encoded, path, stages);
      if (m + 1 < jobs.length) {
        ahead = encodeJob(jobs[m + 1], stages, jobs[m + 2]);
        ahead.catch(() => {}); // reported in its turn, after this slide's write
      }
      await writing;
    }
    status.show('Done!', 3000);
  } catch (error) {
    console.error('[Kestrava] Screenshot export failed:', error);
    status.show('Failed', 3000);
  }
}
