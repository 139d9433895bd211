import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import type { InvokeArgs } from '../shell/invoke';
import { AssetsTab } from './AssetsTab';
import { useListingDraftStore } from './useListingDraftStore';
import { useProxiedImage, useProxiedImages } from './useProxiedImage';

let ipc: FakeIpc;
let dialogAnswer: () => unknown;
let proxy: (url: string) => unknown;

const dataUrl = (url: string) => `data:image/png;base64,${btoa(url)}`;
const remote = {
  iconUrls: ['https://play-lh.example/icon'],
  featureGraphicUrls: ['https://play-lh.example/graphic'],
  screenshotUrls: ['https://play-lh.example/s1', 'https://play-lh.example/s2'],
  loaded: true,
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  dialogAnswer = () => null;
  proxy = dataUrl;
  ipc = installFakeIpc((cmd: string, args: InvokeArgs) => {
    if (cmd === 'plugin:dialog|open') return dialogAnswer();
    if (cmd === 'proxy_image') return proxy(String(args.url));
    throw `Command ${cmd} not found`;
  });
  useListingDraftStore.getState().reset();
  useListingDraftStore.getState().loadFromApi({ packageName: 'com.example.app', listing: null, details: null });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  ipc.uninstall();
  vi.restoreAllMocks();
});

const setRemote = (r: Partial<typeof remote>) => act(() => useListingDraftStore.getState().setRemoteAssets(r));
const proxied = () => ipc.callsOf('proxy_image').map((c) => c.args.url);

describe('AssetsTab', () => {
  it('shows the live images through the proxy with the replace notice', async () => {
    setRemote(remote);
    render(<AssetsTab />);
    await waitFor(() => expect(screen.getByAltText('App icon on Google Play')).toHaveAttribute('src', dataUrl(remote.iconUrls[0])));
    expect(screen.getByAltText('Feature graphic on Google Play')).toHaveAttribute('src', dataUrl(remote.featureGraphicUrls[0]));
    expect(screen.getByAltText('Screenshot 2')).toHaveAttribute('src', dataUrl(remote.screenshotUrls[1]));
    expect(screen.getAllByText('LIVE')).toHaveLength(4);
    expect(screen.getByText('Existing assets on Google Play')).toBeInTheDocument();
    expect(screen.getAllByText('On Play Store')).toHaveLength(2);
    expect(screen.getByText('2 on Play Store')).toBeInTheDocument();
    for (const label of ['Upload New Icon', 'Upload New Graphic', 'Upload Replacement Screenshots']) {
      expect(screen.getByRole('button', { name: label })).toBeInTheDocument();
    }
    expect(proxied()).toEqual([remote.iconUrls[0], remote.featureGraphicUrls[0], ...remote.screenshotUrls]);
    expect(useListingDraftStore.getState().isDirty).toBe(false);
  });

  it('draws the image symbol where the proxy fails and no notice before the lookup ends', async () => {
    proxy = (url) => {
      if (url.endsWith('icon')) throw 'Image fetch returned 403 Forbidden';
      return dataUrl(url);
    };
    setRemote({ ...remote, loaded: false });
    render(<AssetsTab />);
    await waitFor(() => expect(screen.getByAltText('Feature graphic on Google Play')).toBeInTheDocument());
    expect(screen.queryByAltText('App icon on Google Play')).toBeNull();
    expect(screen.getAllByLabelText('No image')).toHaveLength(1);
    expect(screen.queryByText('Existing assets on Google Play')).toBeNull();
  });

  it('chooses a local icon over the live one, and brings the live one back on remove', async () => {
    setRemote(remote);
    dialogAnswer = () => '/home/dev/art/icon.png';
    render(<AssetsTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Upload New Icon' }));
    await screen.findByText('icon.png');
    expect(useListingDraftStore.getState()).toMatchObject({ assets: { iconPath: '/home/dev/art/icon.png' }, isDirty: true });
    expect(ipc.callsOf('plugin:dialog|open')[0].args).toEqual({
      options: { multiple: false, filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg'] }] },
    });
    expect(screen.queryByAltText('App icon on Google Play')).toBeNull();
    expect(screen.getByRole('button', { name: 'Replace' })).toBeInTheDocument();
    expect(screen.getByAltText('App icon').getAttribute('src')).toContain(encodeURIComponent('/home/dev/art/icon.png'));

    fireEvent.click(screen.getByRole('button', { name: 'Remove App icon' }));
    await waitFor(() => expect(screen.getByAltText('App icon on Google Play')).toBeInTheDocument());
    expect(proxied().filter((u) => u === remote.iconUrls[0])).toHaveLength(2);
    expect(useListingDraftStore.getState().assets.iconPath).toBe('');
  });

  it('shows a broken local file as the image symbol and keeps its path', () => {
    useListingDraftStore.getState().setAssets({ featureGraphicPath: 'C:\\art\\gone.jpg' });
    render(<AssetsTab />);
    fireEvent.error(screen.getByAltText('Feature graphic'));
    expect(screen.getByLabelText('No image')).toBeInTheDocument();
    expect(screen.getByText('gone.jpg')).toBeInTheDocument();
    expect(useListingDraftStore.getState().assets.featureGraphicPath).toBe('C:\\art\\gone.jpg');
  });

  it.each([
    { what: 'icon', alt: 'App icon', key: 'iconPath' as const },
    { what: 'feature graphic', alt: 'Feature graphic', key: 'featureGraphicPath' as const },
  ])('shows a valid $what chosen after a broken one at once', async ({ alt, key }) => {
    useListingDraftStore.getState().setAssets({ [key]: '/art/broken.png' });
    dialogAnswer = () => '/art/good.png';
    render(<AssetsTab />);
    fireEvent.error(screen.getByAltText(alt));
    expect(screen.queryByAltText(alt)).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Replace' }));
    await screen.findByText('good.png');
    expect(screen.getByAltText(alt).getAttribute('src')).toContain(encodeURIComponent('/art/good.png'));
    expect(screen.queryByLabelText('No image')).toBeNull();
  });

  it('appends screenshots in dialog order, hides the live ones, and stops offering more at 8', async () => {
    setRemote(remote);
    dialogAnswer = () => ['/s/a.png', '/s/b.png', '/s/c.jpg'];
    render(<AssetsTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Upload Replacement Screenshots' }));
    await screen.findByText('c.jpg');
    expect(useListingDraftStore.getState().assets.screenshotPaths).toEqual(['/s/a.png', '/s/b.png', '/s/c.jpg']);
    expect(screen.queryByText('2 on Play Store')).toBeNull();
    expect(screen.getAllByText('LIVE')).toHaveLength(2);

    fireEvent.click(screen.getByRole('button', { name: 'Remove Screenshot 2' }));
    expect(useListingDraftStore.getState().assets.screenshotPaths).toEqual(['/s/a.png', '/s/c.jpg']);

    // One selection may take the list past 8; only the button goes away.
    dialogAnswer = () => Array.from({ length: 7 }, (_, i) => `/more/${i}.png`);
    fireEvent.click(screen.getByRole('button', { name: 'Upload Replacement Screenshots' }));
    await screen.findByText('6.png');
    expect(useListingDraftStore.getState().assets.screenshotPaths).toHaveLength(9);
    expect(screen.queryByRole('button', { name: /Screenshots/ })).toBeNull();
  });

  it('counts local screenshots without live ones, and ignores a cancelled or failed dialog', async () => {
    setRemote({ loaded: true });
    render(<AssetsTab />);
    expect(screen.getByRole('button', { name: 'Upload Icon' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Upload Feature Graphic' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Add Screenshots (0/8)' }));
    dialogAnswer = () => {
      throw 'dialog failed';
    };
    fireEvent.click(screen.getByRole('button', { name: 'Upload Icon' }));
    await waitFor(() => expect(ipc.callsOf('plugin:dialog|open')).toHaveLength(2));
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(useListingDraftStore.getState()).toMatchObject({ isDirty: false, assets: { iconPath: '', screenshotPaths: [] } });
    expect(screen.queryByText('Existing assets on Google Play')).toBeNull();
  });

  it('never writes a file chosen for one app into the draft of the app opened meanwhile', async () => {
    const answer = deferred<string>();
    dialogAnswer = () => answer.promise;
    render(<AssetsTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Upload Icon' }));
    await waitFor(() => expect(ipc.callsOf('plugin:dialog|open')).toHaveLength(1));
    act(() => {
      useListingDraftStore.getState().reset();
      useListingDraftStore.getState().loadFromApi({ packageName: 'com.example.other', listing: null, details: null });
    });
    await act(async () => answer.resolve('/art/first-app-icon.png'));
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(useListingDraftStore.getState()).toMatchObject({
      packageName: 'com.example.other',
      isDirty: false,
      assets: { iconPath: '' },
    });
  });
});

describe('proxied image hooks', () => {
  it('drops an answer that arrives after the address changed', async () => {
    const answers = new Map<string, ReturnType<typeof deferred<string>>>();
    proxy = (url) => {
      const d = deferred<string>();
      answers.set(url, d);
      return d.promise;
    };
    const { result, rerender } = renderHook(({ url }) => useProxiedImage(url), { initialProps: { url: 'https://a' } });
    expect(result.current).toEqual({ src: null, loading: true });
    rerender({ url: 'https://b' });
    await waitFor(() => expect(answers.has('https://b')).toBe(true));
    await act(async () => answers.get('https://a')!.resolve('data:a'));
    expect(result.current).toEqual({ src: null, loading: true });
    await act(async () => answers.get('https://b')!.resolve('data:b'));
    expect(result.current).toEqual({ src: 'data:b', loading: false });
    rerender({ url: '' });
    expect(result.current).toEqual({ src: null, loading: false });
  });

  it('answers every address in list order, null where it failed, and fetches again only for new addresses', async () => {
    proxy = (url) => {
      if (url === 'https://2') throw 'Image fetch failed';
      return `data:${url}`;
    };
    const { result, rerender } = renderHook(({ urls }) => useProxiedImages(urls), {
      initialProps: { urls: ['https://1', 'https://2', 'https://3'] },
    });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.srcs).toEqual(['data:https://1', null, 'data:https://3']);
    rerender({ urls: ['https://1', 'https://2', 'https://3'] });
    expect(ipc.callsOf('proxy_image')).toHaveLength(3);
    rerender({ urls: [] });
    expect(result.current).toEqual({ srcs: [], loading: false });
  });
});
