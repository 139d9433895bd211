// PNG encoding of rendered slides. Where the engine can encode in a worker with the same bytes as
// `toBlob`, a small pool of workers encodes several slides at once, away from the page's thread;
// otherwise the page's own `toBlob` does it, one slide after the other.
import { formatWhole } from '../api/figures';
import type { EncodeReply, EncodeRequest } from './pngEncodeWorker';

export interface PendingPng {
  /** The PNG file; null when the engine gave nothing. */
  png: Promise<Blob | null>;
}

export interface PngEncoder {
  /**
   * Takes the canvas's pixels and starts encoding them. Resolves once the canvas is no longer
   * needed (the caller frees it then), waiting first while too many slides are still encoding,
   * so only a bounded number of slides' pixels are ever alive at once.
   */
  take(canvas: HTMLCanvasElement): Promise<PendingPng>;
  /** Gets ready ahead of the first `take`, when an export is likely to come. */
  warmUp?(): void;
}

function toBlob(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
}

/** Encodes on the page's thread; the canvas is only let go once its bytes exist. */
export const pageThreadEncoder: PngEncoder = {
  async take(canvas) {
    const blob = await toBlob(canvas);
    return { png: Promise.resolve(blob) };
  },
};

interface Slot {
  worker: Worker;
  busy: boolean;
}

/** A worker that has not answered a slide within this time is taken for hung. */
export const encodeTimeLimitMs = 30_000;

interface Waiting {
  id: number;
  bitmap: ImageBitmap;
}

/**
 * Workers encoding ImageBitmaps. At most `maxPending` bitmaps exist at a time (encoding or waiting
 * for a worker); `take` waits for one to finish before it copies another canvas.
 */
export class WorkerPngPool implements PngEncoder {
  private readonly slots: Slot[] = [];
  private readonly queue: Waiting[] = [];
  private readonly replies = new Map<
    number,
    { resolve(blob: Blob): void; reject(error: Error): void; slot?: Slot; timer?: ReturnType<typeof setTimeout> }
  >();
  private readonly roomWaiters: Array<() => void> = [];
  private pending = 0;
  private nextId = 1;

  constructor(
    private readonly makeWorker: () => Worker,
    private readonly size: number,
    private readonly maxPending: number,
    private readonly timeLimitMs: number = encodeTimeLimitMs,
  ) {}

  async take(canvas: HTMLCanvasElement): Promise<PendingPng> {
    while (this.pending >= this.maxPending) await new Promise<void>((wake) => this.roomWaiters.push(wake));
    this.pending += 1;
    let bitmap: ImageBitmap;
    try {
      bitmap = await createImageBitmap(canvas);
    } catch (error) {
      this.done();
      throw error;
    }
    return { png: this.encode(bitmap) };
  }

  /** Stops every worker; what they were encoding fails. */
  terminate(): void {
    for (const slot of this.slots) slot.worker.terminate();
    this.slots.length = 0;
    for (const waiting of this.queue.splice(0)) waiting.bitmap.close();
    for (const reply of this.replies.values()) {
      clearTimeout(reply.timer);
      reply.reject(new Error('The PNG encoder was stopped'));
    }
    this.replies.clear();
  }

  private encode(bitmap: ImageBitmap): Promise<Blob> {
    const id = this.nextId++;
    const png = new Promise<Blob>((resolve, reject) => this.replies.set(id, { resolve, reject }));
    this.queue.push({ id, bitmap });
    this.dispatch();
    return png.finally(() => this.done());
  }

  private done(): void {
    this.pending -= 1;
    this.roomWaiters.shift()?.();
  }

  private dispatch(): void {
    while (this.queue.length > 0) {
      const slot = this.slots.find((s) => !s.busy) ?? (this.slots.length < this.size ? this.spawn() : null);
      if (!slot) return;
      const { id, bitmap } = this.queue.shift()!;
      const reply = this.replies.get(id);
      if (!reply) {
        bitmap.close();
        continue;
      }
      try {
        slot.worker.postMessage({ id, bitmap } satisfies EncodeRequest, [bitmap]);
      } catch (error) {
        // Refused at the door (a bitmap that cannot be sent): the worker never saw the slide, so
        // its place stays free and only this slide fails.
        bitmap.close();
        this.replies.delete(id);
        reply.reject(error instanceof Error ? error : new Error(String(error)));
        continue;
      }
      slot.busy = true;
      reply.slot = slot;
      reply.timer = setTimeout(
        () => this.retire(slot, `The PNG encoder did not answer within ${formatWhole(this.timeLimitMs / 1000)} s`),
        this.timeLimitMs,
      );
    }
  }

  /** Stops a crashed or hung worker: its slide fails, and the next slide gets a new worker. */
  private retire(slot: Slot, reason: string): void {
    const index = this.slots.indexOf(slot);
    if (index < 0) return;
    slot.worker.terminate();
    this.slots.splice(index, 1);
    for (const [id, reply] of this.replies) {
      if (reply.slot !== slot) continue;
      this.replies.delete(id);
      clearTimeout(reply.timer);
      reply.reject(new Error(reason));
    }
    this.dispatch();
  }

  private spawn(): Slot {
    const slot: Slot = { worker: this.makeWorker(), busy: false };
    slot.worker.onmessage = (event: MessageEvent<EncodeReply>) => {
      const message = event.data;
      const reply = this.replies.get(message.id);
      this.replies.delete(message.id);
      slot.busy = false;
      if (reply) {
        clearTimeout(reply.timer);
        if ('bytes' in message) reply.resolve(new Blob([message.bytes], { type: 'image/png' }));
        else reply.reject(new Error(message.error));
      }
      this.dispatch();
    };
    slot.worker.onerror = (event) => {
      // A worker that failed to load or crashed is replaced; only its own slide fails.
      event.preventDefault();
      this.retire(slot, `The PNG encoder stopped: ${event.message || 'worker error'}`);
    };
    this.slots.push(slot);
    return slot;
  }
}

/** A small opaque picture with gradients, enough to tell two encoders' filters and settings apart. */
function sampleCanvas(): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = 61;
  canvas.height = 37;
  const context = canvas.getContext('2d')!;
  const gradient = context.createLinearGradient(0, 0, 61, 37);
  gradient.addColorStop(0, '#1a1a2e');
  gradient.addColorStop(0.5, '#e94560');
  gradient.addColorStop(1, '#00ffaa');
  context.fillStyle = gradient;
  context.fillRect(0, 0, 61, 37);
  context.fillStyle = '#ffffff';
  context.font = '20px sans-serif';
  context.fillText('Kq', 8, 26);
  return canvas;
}

async function sameBytes(a: Blob | null, b: Blob | null): Promise<boolean> {
  if (!a || !b || a.size === 0 || a.size !== b.size) return false;
  const [x, y] = await Promise.all([a.arrayBuffer(), b.arrayBuffer()]);
  const u = new Uint8Array(x);
  const v = new Uint8Array(y);
  return u.every((byte, i) => byte === v[i]);
}

function withTimeout<T>(work: Promise<T>, ms: number): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timed out')), ms);
    work.then(
      (value) => (clearTimeout(timer), resolve(value)),
      (error: unknown) => (clearTimeout(timer), reject(error)),
    );
  });
}

export const encodeWorkers = 2;
export const maxPendingBitmaps = 2;

/**
 * The worker pool when the engine has OffscreenCanvas encoding in workers and it writes the same
 * bytes as the page's `toBlob` for a sample picture; otherwise null.
 */
async function detectWorkerPool(): Promise<WorkerPngPool | null> {
  if (typeof Worker === 'undefined' || typeof OffscreenCanvas === 'undefined' || typeof createImageBitmap !== 'function') return null;
  const pool = new WorkerPngPool(
    () => new Worker(new URL('./pngEncodeWorker.ts', import.meta.url), { type: 'module' }),
    encodeWorkers,
    maxPendingBitmaps,
  );
  try {
    const sample = sampleCanvas();
    const direct = await toBlob(sample);
    const pooled = await withTimeout(pool.take(sample).then((p) => p.png), 5000);
    if (await sameBytes(direct, pooled)) return pool;
    console.warn('[Kestrava] Worker PNG encoding differs from the page\'s; encoding on the page');
  } catch (error) {
    console.warn('[Kestrava] Worker PNG encoding unavailable; encoding on the page:', error);
  }
  pool.terminate();
  return null;
}

let detected: Promise<PngEncoder> | null = null;

function chooseEncoder(): Promise<PngEncoder> {
  detected ??= detectWorkerPool().then(
    (pool) => {
      try {
        // Lets a measurement tell which encoder ran.
        performance.mark(pool ? 'studio-export:encoder-workers' : 'studio-export:encoder-page');
      } catch {
        // User Timing is a measuring aid only.
      }
      return pool ?? pageThreadEncoder;
    },
    () => pageThreadEncoder,
  );
  return detected;
}

/**
 * Chooses the encoder once per page: ahead of time through `warmUp` (starting the workers and
 * checking their bytes takes about half a second), else at the first export.
 */
export const defaultPngEncoder: PngEncoder = {
  take: (canvas) => chooseEncoder().then((encoder) => encoder.take(canvas)),
  warmUp() {
    void chooseEncoder();
  },
};
