import { afterEach, describe, expect, it } from 'vitest';
import { invoke, missingBridgeText } from './invoke';
import { Database } from './sql';
import { installFakeIpc } from '../test/fakeIpc';

afterEach(() => {
  delete window.__KESTRAVA_IPC__;
});

describe('invoke', () => {
  it.each([
    { name: 'a text', reason: 'Service account path not set', text: 'Service account path not set' },
    { name: 'an error', reason: new Error('Command x not found'), text: 'Command x not found' },
    { name: 'an object with a message', reason: { message: 'denied' }, text: 'denied' },
    { name: 'another value', reason: { code: 3 }, text: '{"code":3}' },
  ])('a rejection with $name becomes the error text', async ({ reason, text }) => {
    installFakeIpc(() => Promise.reject(reason));
    await expect(invoke('create_edit', { packageName: 'p' })).rejects.toBe(text);
  });

  it('sends the command with its arguments (an empty object when none) and answers the result', async () => {
    const ipc = installFakeIpc((cmd) => (cmd === 'test_google_auth' ? true : null));
    expect(await invoke<boolean>('test_google_auth')).toBe(true);
    expect(ipc.calls).toEqual([{ cmd: 'test_google_auth', args: {} }]);
  });

  it('rejects with a text when there is no bridge', async () => {
    await expect(invoke('create_edit')).rejects.toBe(missingBridgeText);
  });
});

describe('Database', () => {
  it('speaks the facility shapes', async () => {
    const ipc = installFakeIpc((cmd) => {
      if (cmd === 'plugin:sql|load') return 'sqlite:kestrava.db';
      if (cmd === 'plugin:sql|execute') return [3, 17];
      if (cmd === 'plugin:sql|select') return [{ key: 'a', value: 'b' }];
      return true;
    });
    const db = await Database.load('sqlite:kestrava.db');
    expect(await db.execute('DELETE FROM t WHERE a = ?', ['x'])).toEqual({ rowsAffected: 3, lastInsertId: 17 });
    expect(await db.select('SELECT key, value FROM settings')).toEqual([{ key: 'a', value: 'b' }]);
    expect(await db.close()).toBe(true);
    expect(ipc.calls).toEqual([
      { cmd: 'plugin:sql|load', args: { db: 'sqlite:kestrava.db' } },
      { cmd: 'plugin:sql|execute', args: { db: 'sqlite:kestrava.db', query: 'DELETE FROM t WHERE a = ?', values: ['x'] } },
      { cmd: 'plugin:sql|select', args: { db: 'sqlite:kestrava.db', query: 'SELECT key, value FROM settings', values: [] } },
      { cmd: 'plugin:sql|close', args: { db: 'sqlite:kestrava.db' } },
    ]);
  });
});
