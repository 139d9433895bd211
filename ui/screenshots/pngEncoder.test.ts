import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WorkerPngPool } from './pngEncoder';
import type { EncodeReply, EncodeRequest } from './pngEncodeWorker';

// A worker whose replies the test sends by hand: `reply(n)` answers the n-th bitmap it was given.
class FakeWorker {
  static all: FakeWorker[] = [];
  onmessage: ((event: MessageEvent<EncodeReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  received: EncodeRequest[] = [];
  terminated = false;
  /** How many more posts throw as an uncloneable message does. */
  static refuseNext = 0;
  constructor() {
    FakeWorker.all.push(this);
  }
  postMessage(request: EncodeRequest) {
    if (FakeWorker.refuseNext > 0) {
      FakeWorker.refuseNext -= 1;
      throw new DOMException('An ImageBitmap is detached and could not be cloned.', 'DataCloneError');
    }
    this.received.push(request);
  }
  terminate() {
    this.terminated = true;
  }
  answer(index: number, reply: 'bytes' | 'error' = 'bytes') {
    const { id, bitmap } = this.received[index];
    const message: EncodeReply = reply === 'bytes' ? { id, bytes: new Uint8Array([(bitmap as unknown as { tag: number }).tag]).buffer } : { id, error: 'encode failed' };
    this.onmessage?.({ data: message } as MessageEvent<EncodeReply>);
  }
  crash() {
    this.onerror?.({ message: 'boom', preventDefault() {} } as ErrorEvent);
  }
}

let tag = 0;
const canvas = () => document.createElement('canvas');
const bytesOf = async (blob: Blob | null) => [...new Uint8Array(await blob!.arrayBuffer())];

beforeEach(() => {
  FakeWorker.all = [];
  FakeWorker.refuseNext = 0;
  tag = 0;
  vi.stubGlobal('createImageBitmap', async () => {
    const mine = ++tag;
    return { tag: mine, width: 1, height: 1, close() {} };
  });
});
afterEach(() => vi.unstubAllGlobals());

const newPool = (size: number, maxPending: number) => new WorkerPngPool(() => new FakeWorker() as unknown as Worker, size, maxPending);

describe('the PNG worker pool', () => {
  it('encodes on separate workers, each slide getting its own bytes whatever order they finish in', async () => {
    const pool = newPool(2, 2);
    const first = await pool.take(canvas());
    const second = await pool.take(canvas());
    expect(FakeWorker.all).toHaveLength(2);
    FakeWorker.all[1].answer(0);
    FakeWorker.all[0].answer(0);
    expect(await bytesOf(await first.png)).toEqual([1]);
    expect(await bytesOf(await second.png)).toEqual([2]);
  });

  it('takes no more pixels while the bound is reached, and queues for a busy worker', async () => {
    const pool = newPool(1, 2);
    const first = await pool.take(canvas());
    const second = await pool.take(canvas());
    expect(FakeWorker.all).toHaveLength(1);
    expect(FakeWorker.all[0].received).toHaveLength(1); // the second waits for the only worker
    let thirdTaken = false;
    const third = pool.take(canvas()).then((p) => ((thirdTaken = true), p));
    await Promise.resolve();
    await Promise.resolve();
    expect(thirdTaken).toBe(false);
    expect(tag).toBe(2); // the third canvas was not copied yet
    FakeWorker.all[0].answer(0);
    await first.png;
    expect(FakeWorker.all[0].received).toHaveLength(2);
    const taken = await third;
    expect(thirdTaken).toBe(true);
    FakeWorker.all[0].answer(1);
    FakeWorker.all[0].answer(2);
    expect(await bytesOf(await second.png)).toEqual([2]);
    expect(await bytesOf(await taken.png)).toEqual([3]);
  });

  it('fails only the slide whose encode failed or whose worker crashed, and goes on with a new worker', async () => {
    const pool = newPool(2, 3);
    const a = await pool.take(canvas());
    const b = await pool.take(canvas());
    const c = await pool.take(canvas());
    FakeWorker.all[0].answer(0, 'error');
    await expect(a.png).rejects.toThrow('encode failed');
    // c went to the freed worker; b's worker crashes.
    FakeWorker.all[1].crash();
    await expect(b.png).rejects.toThrow('boom');
    expect(FakeWorker.all[1].terminated).toBe(true);
    const d = await pool.take(canvas()); // the first worker is still busy with c
    expect(FakeWorker.all).toHaveLength(3);
    FakeWorker.all[0].answer(1);
    expect(await bytesOf(await c.png)).toEqual([3]);
    FakeWorker.all[2].answer(0);
    expect(await bytesOf(await d.png)).toEqual([4]);
  });

  it('a canvas that cannot be copied fails its own take and frees its place', async () => {
    const pool = newPool(1, 1);
    vi.stubGlobal('createImageBitmap', async () => Promise.reject(new Error('no pixels')));
    await expect(pool.take(canvas())).rejects.toThrow('no pixels');
    vi.stubGlobal('createImageBitmap', async () => ({ tag: 9, width: 1, height: 1, close() {} }));
    const next = await pool.take(canvas());
    FakeWorker.all[0].answer(0);
    expect(await bytesOf(await next.png)).toEqual([9]);
  });
});

describe('a worker that never answers', () => {
  afterEach(() => vi.useRealTimers());

  it('fails its slide after the time limit, is stopped and replaced, and frees its place', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const pool = newPool(2, 2);
    const hung = await pool.take(canvas());
    const other = await pool.take(canvas());
    let failure: unknown = null;
    hung.png.catch((error: unknown) => (failure = error));
    FakeWorker.all[1].answer(0);
    expect(await bytesOf(await other.png)).toEqual([2]);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(failure).toBeNull();
    expect(FakeWorker.all[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(String(failure)).toMatch(/did not answer within 30 s/);
    expect(FakeWorker.all[0].terminated).toBe(true);
    // Both places are free again: two more slides are taken at once, one on a new worker.
    const next = await pool.take(canvas());
    const last = await pool.take(canvas());
    expect(FakeWorker.all).toHaveLength(3);
    FakeWorker.all[1].answer(1);
    FakeWorker.all[2].answer(0);
    expect(await bytesOf(await next.png)).toEqual([3]);
    expect(await bytesOf(await last.png)).toEqual([4]);
    // An answer in time leaves no timer behind to stop a worker later.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeWorker.all[1].terminated).toBe(false);
    expect(FakeWorker.all[2].terminated).toBe(false);
  });
});

describe('a slide the worker cannot be sent', () => {
  afterEach(() => vi.useRealTimers());

  it('fails that slide at once, keeps the worker and its place, and leaves no timer behind', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const closed: number[] = [];
    vi.stubGlobal('createImageBitmap', async () => {
      const mine = ++tag;
      return { tag: mine, width: 1, height: 1, close: () => closed.push(mine) };
    });
    const pool = newPool(2, 2);
    FakeWorker.refuseNext = 2;
    for (const n of [1, 2]) {
      const refused = await pool.take(canvas());
      await expect(refused.png).rejects.toThrow('could not be cloned');
      expect(closed).toContain(n);
    }
    expect(vi.getTimerCount()).toBe(0);
    // Both places are free: two slides are taken at once and both encode.
    const third = await pool.take(canvas());
    const fourth = await pool.take(canvas());
    expect(FakeWorker.all.map((w) => w.received.length)).toEqual([1, 1]);
    FakeWorker.all[0].answer(0);
    FakeWorker.all[1].answer(0);
    expect(await bytesOf(await third.png)).toEqual([3]);
    expect(await bytesOf(await fourth.png)).toEqual([4]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeWorker.all.some((w) => w.terminated)).toBe(false);
  });

  it('a queued slide refused on its way to a freed worker fails alone, and the one after it goes on', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const pool = newPool(1, 3);
    const first = await pool.take(canvas());
    const second = await pool.take(canvas());
    const third = await pool.take(canvas());
    FakeWorker.refuseNext = 1;
    FakeWorker.all[0].answer(0);
    expect(await bytesOf(await first.png)).toEqual([1]);
    await expect(second.png).rejects.toThrow('could not be cloned');
    expect(FakeWorker.all[0].received).toHaveLength(2);
    FakeWorker.all[0].answer(1);
    expect(await bytesOf(await third.png)).toEqual([3]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
