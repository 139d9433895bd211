import { afterEach, describe, expect, it } from 'vitest';
import { installFakeIpc } from '../test/fakeIpc';
import { convertFileSrc } from './asset';
import * as dialog from './dialog';
import { onDragDrop, listen, type ShellEvent } from './event';
import * as fs from './fs';
import { check } from './updater';

type Handler = (event: ShellEvent<unknown>) => void;

// The fake bridge plus the bridge's listen: the core's emits are simulated with `fire`.
function withListen() {
  const handlers = new Map<string, Set<Handler>>();
  const bridge = window.__KESTRAVA_IPC__ as KestravaIpcBridge;
  bridge.listen = async (event, handler) => {
    const set = handlers.get(event) ?? new Set<Handler>();
    handlers.set(event, set);
    set.add(handler);
    return () => set.delete(handler);
  };
  return {
    fire(event: string, payload: unknown) {
      handlers.get(event)?.forEach((h) => h({ event, payload }));
    },
    count: (event: string) => handlers.get(event)?.size ?? 0,
    events: () => [...handlers.keys()],
  };
}

afterEach(() => {
  delete window.__KESTRAVA_IPC__;
});

describe('page-side facility modules', () => {
  it('send the dialog shapes and pass the answers through', async () => {
    const ipc = installFakeIpc((cmd) => {
      if (cmd === 'plugin:dialog|open') return ['/a.png', '/b.png'];
      if (cmd === 'plugin:dialog|save') return null;
      return true;
    });
    expect(await dialog.open({ multiple: true, filters: [{ name: 'Images', extensions: ['png'] }] })).toEqual([
      '/a.png',
      '/b.png',
    ]);
    expect(await dialog.save({ defaultPath: 'kestrava-profile.json' })).toBeNull();
    expect(await dialog.confirm('Remove "a" from the dashboard?', { title: 'Confirm Removal', kind: 'warning' })).toBe(true);
    expect(ipc.calls.map((c) => c.args)).toEqual([
      { options: { multiple: true, filters: [{ name: 'Images', extensions: ['png'] }] } },
      { options: { defaultPath: 'kestrava-profile.json' } },
      { options: { title: 'Confirm Removal', kind: 'warning', message: 'Remove "a" from the dashboard?' } },
    ]);
  });

  it.each([
    ['the page\'s own conversion', false],
    ['the engine\'s conversions', true],
  ])('carry bytes as Base64 both ways with %s', async (_label, engine) => {
    const proto = Uint8Array.prototype as { toBase64?: unknown };
    const ctor = Uint8Array as { fromBase64?: unknown };
    if (engine) {
      proto.toBase64 = function (this: Uint8Array) {
        return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString('base64');
      };
      ctor.fromBase64 = (text: string) => new Uint8Array(Buffer.from(text, 'base64'));
    }
    try {
      const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 256);
      let written = '';
      installFakeIpc((cmd, args) => {
        if (cmd === 'plugin:fs|write_file') written = String(args.data);
        if (cmd === 'plugin:fs|read_file') return written;
        return null;
      });
      await fs.writeFile('/out/shot.png', bytes.subarray(5));
      expect(written).toBe(Buffer.from(bytes.subarray(5)).toString('base64'));
      expect(Array.from(await fs.readFile('/out/shot.png'))).toEqual(Array.from(bytes.subarray(5)));
    } finally {
      delete proto.toBase64;
      delete ctor.fromBase64;
    }
  });

  it('read lines until the core answers null', async () => {
    const lines = ['first', 'second', null];
    installFakeIpc((cmd) => (cmd === 'plugin:fs|read_text_file_lines' ? 4 : lines.shift()));
    const got: string[] = [];
    for await (const line of fs.readTextFileLines('/notes.txt')) got.push(line);
    expect(got).toEqual(['first', 'second']);
  });

  it('report update progress on a channel of their own and stop listening after', async () => {
    let bus: ReturnType<typeof withListen>;
    const ipc = installFakeIpc(async (cmd, args) => {
      if (cmd === 'plugin:updater|check') return { version: '1.5.0', currentVersion: '1.4.2', date: null, body: 'Fixes' };
      if (cmd === 'plugin:updater|download_and_install') {
        const channel = String(args.event);
        bus.fire(channel, { event: 'Started', data: { contentLength: 10 } });
        bus.fire(channel, { event: 'Progress', data: { chunkLength: 10 } });
        bus.fire(channel, { event: 'Finished' });
      }
      return null;
    });
    bus = withListen();
    const update = await check();
    expect(update?.version).toBe('1.5.0');
    const seen: string[] = [];
    await update!.downloadAndInstall((e) => seen.push(e.event));
    expect(seen).toEqual(['Started', 'Progress', 'Finished']);
    const channel = String(ipc.callsOf('plugin:updater|download_and_install')[0].args.event);
    expect(channel).toMatch(/^updater:\/\/download\//);
    expect(bus.count(channel)).toBe(0);
  });

  it('answer null when no update is offered', async () => {
    installFakeIpc(() => null);
    expect(await check()).toBeNull();
  });

  it('hand drag-and-drop payloads to the handler', async () => {
    installFakeIpc();
    const bus = withListen();
    const seen: unknown[] = [];
    const unlisten = await onDragDrop((e) => seen.push(e));
    bus.fire('drag-drop', { type: 'drop', paths: ['/a.png'], position: { x: 1, y: 2 } });
    unlisten();
    bus.fire('drag-drop', { type: 'leave' });
    expect(seen).toEqual([{ type: 'drop', paths: ['/a.png'], position: { x: 1, y: 2 } }]);
  });

  it('reject listen without a bridge', async () => {
    await expect(listen('x', () => {})).rejects.toMatch(/not available/);
  });

  it('turn local paths into asset addresses', () => {
    expect(convertFileSrc('/home/u/My Shots/a#1.png')).toBe('asset://localhost/%2Fhome%2Fu%2FMy%20Shots%2Fa%231.png');
  });
});
