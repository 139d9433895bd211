// Exports slides as PNG files: render, encode, ask where to save, write. The slides are taken as
// they were at the click, so edits made while a save dialog waits belong to the next export.
import { formatWhole } from '../api/figures';
import { save } from '../shell/dialog';
import { writeFile } from '../shell/fs';
import { defaultRenderDeps, loadDecodedImage, renderSlide, type LoadedImage, type RenderDeps } from './renderSlide';
import { defaultPngEncoder, type PngEncoder } from './pngEncoder';
import type { SlideInputs } from './slideLayout';

export interface ExportJob {
  inputs: Omit<SlideInputs, 'backgroundSize'>;
  fileName: string;
}

export interface ExportStages {
  render(job: ExportJob): Promise<HTMLCanvasElement>;
  /** Takes each rendered canvas's pixels and encodes them as PNG, several slides at once where it can. */
  encoder: PngEncoder;
  /** The chosen path, null when cancelled. */
  save(fileName: string): Promise<string | null>;
  write(path: string, bytes: Uint8Array): Promise<void>;
  free(canvas: HTMLCanvasElement): void;
  /**
   * Starts fetching and decoding what the job's render will draw, while the slide before it
   * waits for its dialog; the render then finds it ready. Never fails:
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
  encoder: defaultPngEncoder,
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

function measureSince(stage: string, start: number): void {
  try {
    performance.measure(`studio-export:${stage}`, { start, end: performance.now() });
  } catch {
    // User Timing is a measuring aid only.
  }
}

/** A slide whose pixels have been taken; its PNG bytes follow. */
interface TakenSlide {
  bytes: Promise<Uint8Array>;
}

/**
 * Hands a rendered slide's pixels to the encoder. Drawing into a canvas only records what to draw:
 * taking its pixels runs that drawing, which for a full-size slide can take as long as its render
 * or longer. The canvas is freed as soon as the encoder has the pixels (or taking them fails): a
 * canvas kept while its slide encodes, waits for its dialog and is written would be one more
 * full-size pixel buffer alive while the next slide renders.
 */
async function take(canvas: HTMLCanvasElement, stages: ExportStages, next?: ExportJob): Promise<TakenSlide> {
  try {
    // The next slide's pictures decode on the engine's own threads while this one encodes and
    // waits for its dialog.
    if (next) stages.prepare?.(next);
    const start = performance.now();
    const pending = await stages.encoder.take(canvas);
    const bytes = pending.png
      .then(async (blob) => {
        if (!blob || blob.size === 0) throw new Error('The slide could not be encoded as PNG');
        return new Uint8Array(await blob.arrayBuffer());
      })
      .finally(() => measureSince('encode', start));
    bytes.catch(() => {}); // reported in its turn
    return { bytes };
  } finally {
    stages.free(canvas);
  }
}

function render(job: ExportJob, stages: ExportStages): Promise<HTMLCanvasElement> {
  return timed('render', () => stages.render(job));
}

async function writeEncoded(bytes: Uint8Array, path: string, stages: ExportStages): Promise<void> {
  await timed('write', () => stages.write(path, bytes));
}

/** The chosen path, or null when the dialog was cancelled. */
function choosePath(job: ExportJob, stages: ExportStages): Promise<string | null> {
  return timed('dialog', () => stages.save(job.fileName));
}

export async function exportOne(job: ExportJob, stages: ExportStages, status: StatusClock): Promise<void> {
  status.show('Rendering...');
  try {
    // A slide that cannot be encoded fails before any dialog asks where to put it.
    const bytes = await (await take(await render(job, stages), stages)).bytes;
    const path = await choosePath(job, stages);
    if (path === null) {
      status.show('');
      return;
    }
    await writeEncoded(bytes, path, stages);
    status.show('Saved!', 2000);
  } catch (error) {
    console.error('[Kestrava] Screenshot export failed:', error);
    status.show('Failed', 3000);
  }
}

/**
 * Exports the slides one after the other, each with its own dialog. A slide's dialog opens as soon
 * as it is rendered; its pixels go to the encoder while the dialog waits, and the next slide's
 * render goes on while it encodes, so several slides encode at once. Nothing of a slide is drawn
 * before the dialog of the slide ahead of it is answered, so a cancel stops the run with nothing
 * more rendered. The files are written in slide order, each once its bytes exist and the file
 * before it is written. Failures are reported in slide order: the files of the slides ahead of a
 * failing one are written first, nothing after it is written, and a failure stops the run before
 * any later render or dialog that has not begun yet. At most one canvas is alive at a time; the
 * encoder bounds the slides' pixels in flight.
 */
export async function exportAll(jobs: ReadonlyArray<ExportJob>, stages: ExportStages, status: StatusClock): Promise<void> {
  let writes: Promise<void> = Promise.resolve();
  let failed: { error: unknown } | null = null;
  const stopIfFailed = () => {
    if (failed) throw failed.error;
  };
  try {
    for (let m = 0; m < jobs.length; m += 1) {
      stopIfFailed();
      status.show(`${formatWhole(m + 1)}/${jobs.length}...`);
      const canvas = await render(jobs[m], stages);
      if (failed) {
        stages.free(canvas);
        stopIfFailed();
      }
      // The dialog opens at once, and the slide's pixels are taken while it waits for the user.
      const choosing = choosePath(jobs[m], stages);
      let taken: TakenSlide;
      try {
        taken = await take(canvas, stages, jobs[m + 1]);
      } catch (error) {
        // Reported once the dialog it shares the screen with is closed.
        await choosing.catch(() => null);
        throw error;
      }
      // A slide that fails to encode stops the run at the next step; a cancel at its own dialog
      // makes its failure moot.
      taken.bytes.catch((error: unknown) => {
        failed ??= { error };
      });
      const path = await choosing;
      if (path === null) break;
      writes = writes.then(async () => writeEncoded(await taken.bytes, path, stages));
      writes.catch((error: unknown) => {
        failed ??= { error };
      });
    }
    await writes;
    status.show('Done!', 3000);
  } catch (error) {
    // The files of the slides ahead of the failure are still written before it is reported.
    await writes.catch(() => {});
    console.error('[Kestrava] Screenshot export failed:', error);
    status.show('Failed', 3000);
  }
}
