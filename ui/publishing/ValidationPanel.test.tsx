import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { publishableDraft as complete } from '../test/drafts';
import { ValidationPanel } from './ValidationPanel';
import { useListingDraftStore } from './useListingDraftStore';

beforeEach(() => {
  useListingDraftStore.getState().reset();
});
afterEach(cleanup);

describe('ValidationPanel', () => {
  it('shows a complete draft as ready, with the publish button', () => {
    useListingDraftStore.setState(complete);
    const onPublish = vi.fn();
    render(<ValidationPanel onPublish={onPublish} />);
    expect(screen.getByText('Ready to Publish')).toBeInTheDocument();
    expect(screen.getByText('All checks passed')).toBeInTheDocument();
    expect(screen.getByText('All fields validated — ready for publish')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Publish to Google Play/ }));
    expect(onPublish).toHaveBeenCalledOnce();
  });

  it('groups issues by tab, errors before warnings, and jumps to the tab of a row', () => {
    useListingDraftStore.setState({
      ...complete,
      appName: 'a'.repeat(27),
      contactEmail: '',
      assets: { ...complete.assets, screenshotPaths: ['/1'] },
      release: { aabPath: '', track: 'internal', rolloutPercentage: 100 },
    });
    render(<ValidationPanel onPublish={() => {}} />);
    expect(screen.getByText('Issues Found')).toBeInTheDocument();
    expect(screen.getByText('2 errors · 2 warnings')).toBeInTheDocument();
    const groups = screen.getAllByRole('region').map((r) => r.getAttribute('aria-label'));
    expect(groups).toEqual(['BASIC INFO', 'ASSETS', 'RELEASE']);
    const basic = within(screen.getByRole('region', { name: 'BASIC INFO' })).getAllByRole('listitem');
    expect(basic.map((li) => li.textContent)).toEqual([
      expect.stringContaining('Contact email is required by Google Play'),
      expect.stringContaining('App name is close to the 30-character limit'),
    ]);
    expect(basic[0].textContent).toContain('Basic Info → contactEmail');

    fireEvent.click(screen.getByText('No AAB bundle selected — required for new releases'));
    expect(useListingDraftStore.getState().activeTab).toBe(3);
  });

  it('offers to go to the first error instead of publishing', () => {
    useListingDraftStore.setState({ ...complete, assets: { ...complete.assets, iconPath: '' } });
    const onPublish = vi.fn();
    render(<ValidationPanel onPublish={onPublish} />);
    const fix = screen.getByRole('button', { name: 'Fix 1 error to publish — click to go to first issue' });
    fireEvent.click(fix);
    expect(onPublish).not.toHaveBeenCalled();
    expect(useListingDraftStore.getState().activeTab).toBe(2);
  });

  it('enables publishing with warnings only', () => {
    useListingDraftStore.setState({ ...complete, release: { aabPath: '', track: '', rolloutPercentage: 100 } });
    render(<ValidationPanel onPublish={() => {}} />);
    expect(screen.getByText('2 warnings')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Publish to Google Play/ })).toBeEnabled();
    expect(screen.queryByText('All fields validated — ready for publish')).toBeNull();
  });

  it('re-validates when the store changes', () => {
    useListingDraftStore.setState(complete);
    render(<ValidationPanel />);
    expect(screen.getByText('Ready to Publish')).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
    act(() => useListingDraftStore.getState().setField('appName', ''));
    expect(screen.getByText('Issues Found')).toBeInTheDocument();
    expect(screen.getByText('App name is required')).toBeInTheDocument();
  });
});
