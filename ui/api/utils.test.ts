import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyToClipboard, openExternalUrl, scoreBarClass, scorePanelClass, scoreTextClass } from './utils';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';

let ipc: FakeIpc;
let windowOpen: ReturnType<typeof vi.fn>;

beforeEach(() => {
  ipc = installFakeIpc(() => null);
  windowOpen = vi.fn(() => null);
  vi.stubGlobal('open', windowOpen);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  ipc.uninstall();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('openExternalUrl', () => {
  it.each([
    { url: 'https://play.google.com/console', opener: true, newWindow: false },
    { url: 'http://example.com/a?b=c', opener: true, newWindow: false },
    { url: 'mailto:dev@example.com', opener: true, newWindow: false },
    { url: 'tel:+441234567', opener: true, newWindow: false },
    { url: 'HTTPS://EXAMPLE.COM', opener: true, newWindow: false },
    { url: 'javascript:alert(1)', opener: false, newWindow: false },
    { url: 'file:///etc/passwd', opener: false, newWindow: false },
    { url: 'kestrava://localhost/index.html', opener: false, newWindow: false },
    { url: 'data:text/html,<b>x</b>', opener: false, newWindow: false },
    { url: '/relative/path', opener: false, newWindow: false },
    { url: 'not a url', opener: false, newWindow: false },
  ])('$url: opener $opener, new window $newWindow', async ({ url, opener, newWindow }) => {
    await expect(openExternalUrl(url)).resolves.toBeUndefined();
    expect(ipc.calls).toEqual(opener ? [{ cmd: 'plugin:opener|open_url', args: { url } }] : []);
    expect(windowOpen).toHaveBeenCalledTimes(newWindow ? 1 : 0);
  });

  it('a failing opener logs and falls back to a new window for an allowed address', async () => {
    ipc.setHandler(() => Promise.reject('Command plugin:opener|open_url not allowed by ACL'));
    await expect(openExternalUrl('https://example.com')).resolves.toBeUndefined();
    expect(windowOpen).toHaveBeenCalledWith('https://example.com', '_blank', 'noopener,noreferrer');
    expect(console.error).toHaveBeenCalledWith(
      '[Kestrava] Failed to open URL:',
      'https://example.com',
      'Command plugin:opener|open_url not allowed by ACL',
    );
  });

  it('opens a new window when the opener module offers no open function', async () => {
    vi.resetModules();
    vi.doMock('../shell/opener', () => ({}));
    try {
      const fresh = await import('./utils');
      await fresh.openExternalUrl('https://example.com/help');
      expect(windowOpen).toHaveBeenCalledWith('https://example.com/help', '_blank', 'noopener,noreferrer');
      expect(ipc.calls).toEqual([]);
    } finally {
      vi.doUnmock('../shell/opener');
    }
  });

  it('never rejects, even when the new window fails too', async () => {
    ipc.setHandler(() => Promise.reject('no opener'));
    windowOpen.mockImplementation(() => {
      throw new Error('popup blocked');
    });
    await expect(openExternalUrl('https://example.com')).resolves.toBeUndefined();
  });
});

describe('copyToClipboard', () => {
  const browserWrite = vi.fn<(text: string) => Promise<void>>();

  beforeEach(() => {
    browserWrite.mockReset();
    vi.stubGlobal('navigator', { clipboard: { writeText: browserWrite } });
  });

  it.each([
    { name: 'the facility takes it', facility: true, browser: true, result: true, browserCalls: 0 },
    { name: 'the facility fails, the browser takes it', facility: false, browser: true, result: true, browserCalls: 1 },
    { name: 'both fail', facility: false, browser: false, result: false, browserCalls: 1 },
  ])('$name → $result', async ({ facility, browser, result, browserCalls }) => {
    ipc.setHandler(() => (facility ? null : Promise.reject('clipboard unavailable')));
    browserWrite.mockImplementation(() => (browser ? Promise.resolve() : Promise.reject(new Error('denied'))));
    await expect(copyToClipboard('hello')).resolves.toBe(result);
    expect(ipc.calls).toEqual([{ cmd: 'plugin:clipboard-manager|write_text', args: { text: 'hello' } }]);
    expect(browserWrite).toHaveBeenCalledTimes(browserCalls);
  });

  it('answers false when the browser has no clipboard interface', async () => {
    ipc.setHandler(() => Promise.reject('clipboard unavailable'));
    vi.stubGlobal('navigator', {});
    await expect(copyToClipboard('x')).resolves.toBe(false);
  });
});

describe('score colour classes', () => {
  it.each([
    { score: 100, band: 'green' },
    { score: 75, band: 'green' },
    { score: 74.9, band: 'amber' },
    { score: 50, band: 'amber' },
    { score: 49.9, band: 'red' },
    { score: 0, band: 'red' },
  ])('$score is $band', ({ score, band }) => {
    expect(scoreTextClass(score)).toBe(`text-${band}-400`);
    expect(scoreBarClass(score)).toBe(`bg-${band}-400`);
    expect(scorePanelClass(score)).toBe(`bg-${band}-500/10 border-${band}-500/20`);
  });
});
