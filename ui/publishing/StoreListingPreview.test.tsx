import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import { publicListing } from '../test/listings';
import type { InvokeArgs } from '../shell/invoke';
import type { PublicListing } from '../api/types';
import { useSettingsStore } from '../stores/settingsStore';
import { StoreListingPreview } from './StoreListingPreview';
import { useListingDraftStore } from './useListingDraftStore';

let ipc: FakeIpc;
let storePage: (packageName: string) => unknown;

function listing(figures: Partial<PublicListing>): PublicListing {
  return publicListing('com.example.app', { appName: 'Example', developer: 'Dev', ...figures });
}

function openApp(packageName: string, fields: Record<string, unknown> = {}) {
  act(() => {
    useListingDraftStore.getState().reset();
    useListingDraftStore.getState().loadFromApi({ packageName, listing: null, details: null });
    useListingDraftStore.setState(fields);
  });
}

beforeEach(() => {
  storePage = () => listing({ rating: '4.5', ratingCount: '1,234' });
  ipc = installFakeIpc((cmd: string, args: InvokeArgs) => {
    if (cmd === 'fetch_public_listing') return storePage(String(args.packageName));
    throw `Command ${cmd} not found`;
  });
  useSettingsStore.getState().set({ developerName: '' });
  openApp('com.example.app');
});
afterEach(() => {
  cleanup();
  ipc.uninstall();
  vi.restoreAllMocks();
});

const ratingLine = () => screen.getByTestId('rating-line');

describe('StoreListingPreview', () => {
  it('shows the public rating with its stars, compact reviews and estimated installs', async () => {
    render(<StoreListingPreview />);
    expect(screen.getByText('Loading rating...')).toBeInTheDocument();
    await waitFor(() => expect(ratingLine()).toHaveTextContent('4.5|1.2K reviews|50K+'));
    expect([...ratingLine().querySelectorAll('[data-star]')].map((s) => s.getAttribute('data-star'))).toEqual([
      'full', 'full', 'full', 'full', 'half',
    ]);
    expect(ipc.callsOf('fetch_public_listing').map((c) => c.args)).toEqual([{ packageName: 'com.example.app' }]);
  });

  it('prefers the store page installs and leaves out empty parts', async () => {
    storePage = () => listing({ rating: '4', ratingCount: '', installs: '1,000,000+' });
    render(<StoreListingPreview />);
    await waitFor(() => expect(ratingLine()).toHaveTextContent('4.0|1,000,000+'));
  });

  it.each([
    ['a store error', () => listing({ fetchError: 'HTTP 404: App may not exist or page is unavailable' })],
    ['a failed call', () => {
      throw 'Network error: connection refused';
    }],
    ['a page without figures', () => listing({})],
  ])('says the rating is unavailable after %s', async (_name, page) => {
    storePage = page;
    render(<StoreListingPreview />);
    expect(await screen.findByText('Rating unavailable')).toBeInTheDocument();
    expect(screen.queryByText(/\+$/)).toBeNull();
  });

  // The store page's rating is outside text: shown with one decimal within 0-5, never as
  // "1e+308" or a long decimal; none at all when it is not above zero.
  it.each([
    ['12.1', '5.0'],
    [String(10 / 3), '3.3'],
    ['4.56', '4.6'],
    ['1e308', '5.0'],
    ['-0', null],
    ['-7', null],
    ['NaN', null],
  ])('shows the store rating %s as %s', async (rating, shown) => {
    storePage = () => listing({ rating, ratingCount: '12' });
    render(<StoreListingPreview />);
    if (shown === null) {
      expect(await screen.findByText('No rating data yet')).toBeInTheDocument();
      return;
    }
    await waitFor(() => expect(ratingLine().textContent).toBe(`${shown}|12 reviews|500+`));
  });

  it('shows no rating for a zero rating', async () => {
    storePage = () => listing({ rating: '0', ratingCount: '12' });
    render(<StoreListingPreview />);
    expect(await screen.findByText('No rating data yet')).toBeInTheDocument();
  });

  it('waits for the app loader and drops an answer for the app left behind', async () => {
    act(() => useListingDraftStore.setState({ isLoading: true }));
    let answer!: (value: PublicListing) => void;
    storePage = (pkg) =>
      pkg === 'com.example.app'
        ? new Promise<PublicListing>((resolve) => (answer = resolve))
        : listing({ rating: '3.9', ratingCount: '50' });
    render(<StoreListingPreview />);
    expect(ipc.callsOf('fetch_public_listing')).toHaveLength(0);
    act(() => useListingDraftStore.setState({ isLoading: false }));
    await waitFor(() => expect(ipc.callsOf('fetch_public_listing')).toHaveLength(1));
    openApp('com.example.other');
    await waitFor(() => expect(ratingLine()).toHaveTextContent('3.9'));
    await act(async () => answer(listing({ rating: '4.8', ratingCount: '900000' })));
    expect(ratingLine()).toHaveTextContent('3.9|50 reviews|1K+');
  });

  it("clears the last app's figures while the next app loads", async () => {
    render(<StoreListingPreview />);
    await waitFor(() => expect(ratingLine()).toHaveTextContent('4.5'));
    act(() => {
      useListingDraftStore.getState().reset();
      useListingDraftStore.setState({ packageName: 'com.example.other', isLoading: true });
    });
    expect(screen.queryByTestId('rating-line')).toBeNull();
    expect(screen.getByText('No rating data yet')).toBeInTheDocument();
  });

  it('draws the draft as it is typed, with placeholders for what is missing', async () => {
    render(<StoreListingPreview />);
    expect(screen.getByText('App Name')).toBeInTheDocument();
    expect(screen.getByText('Developer')).toBeInTheDocument();
    expect(screen.getByText('No description yet')).toBeInTheDocument();
    expect(screen.getByText('Feature Graphic')).toBeInTheDocument();
    expect(screen.getByText('No screenshots')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Install' })).toBeDisabled();

    act(() => {
      useSettingsStore.getState().set({ developerName: 'Morvaine Labs' });
      useListingDraftStore.getState().setField('appName', 'Quorvelle');
      useListingDraftStore.getState().setField('fullDescription', 'x'.repeat(200));
    });
    expect(screen.getByText('Quorvelle')).toHaveAttribute('title', 'Quorvelle');
    expect(screen.getByText('Morvaine Labs')).toBeInTheDocument();
    expect(screen.getByTestId('preview-full')).toHaveTextContent('x'.repeat(200));
    expect(screen.queryByRole('button', { name: 'More' })).toBeNull();

    act(() => useListingDraftStore.getState().setField('fullDescription', 'y'.repeat(201)));
    expect(screen.getByTestId('preview-full').textContent).toBe('y'.repeat(200) + '...');
    fireEvent.click(screen.getByRole('button', { name: 'More' }));
    expect(screen.getByTestId('preview-full').textContent).toBe('y'.repeat(201));
    fireEvent.click(screen.getByRole('button', { name: 'Less' }));
    await waitFor(() => expect(ratingLine()).toBeInTheDocument());
  });

  it('shows local images first, else the live ones by their addresses', () => {
    act(() =>
      useListingDraftStore.getState().setRemoteAssets({
        iconUrls: ['https://play-lh.example/icon'],
        featureGraphicUrls: ['https://play-lh.example/graphic'],
        screenshotUrls: ['https://play-lh.example/s1'],
        loaded: true,
      }),
    );
    render(<StoreListingPreview />);
    expect(screen.getByAltText('App icon')).toHaveAttribute('src', 'https://play-lh.example/icon');
    expect(screen.getByAltText('Screenshot 1')).toHaveAttribute('src', 'https://play-lh.example/s1');
    act(() => useListingDraftStore.getState().setAssets({ iconPath: '/art/icon.png', screenshotPaths: ['/s/1.png', '/s/2.png'] }));
    expect(screen.getByAltText('App icon').getAttribute('src')).toContain(encodeURIComponent('/art/icon.png'));
    expect(screen.getByAltText('Screenshot 2')).toBeInTheDocument();
    expect(screen.getByAltText('Feature graphic')).toHaveAttribute('src', 'https://play-lh.example/graphic');
    fireEvent.error(screen.getByAltText('Feature graphic'));
    expect(screen.getByText('Feature Graphic')).toBeInTheDocument();
  });

  it('hides and shows the mock', () => {
    render(<StoreListingPreview />);
    fireEvent.click(screen.getByRole('button', { name: 'Play Store Preview' }));
    expect(screen.getByText('Preview hidden')).toBeInTheDocument();
    expect(screen.queryByText('App Name')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Play Store Preview' }));
    expect(screen.getByText('● Live preview — updates as you type')).toBeInTheDocument();
  });
});
