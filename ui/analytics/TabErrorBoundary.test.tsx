import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { TabErrorBoundary } from './TabErrorBoundary';
import { AnalysisStatus } from './AnalysisStatus';

let error: ReturnType<typeof vi.fn>;
beforeEach(() => {
  error = vi.fn();
  vi.spyOn(console, 'error').mockImplementation(error as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('TabErrorBoundary', () => {
  it('shows the failing tab with its message and renders it again on retry', () => {
    let fail = true;
    function Keywords() {
      if (fail) throw new Error('boom');
      return <p>keyword table</p>;
    }
    render(<TabErrorBoundary tabName="Keywords"><Keywords /></TabErrorBoundary>);
    expect(screen.getByText('Analysis failed')).toBeInTheDocument();
    expect(screen.getByText('The Keywords tab encountered an error: boom')).toBeInTheDocument();
    expect(error.mock.calls.some((c) => c[0] === '[Kestrava] Keywords tab crashed:' && (c[1] as Error).message === 'boom')).toBe(true);

    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByText('keyword table')).toBeInTheDocument();
  });

  it.each([
    ['a non-Error', 'kaboom'],
    ['an Error without a message', new Error('')],
  ])('names %s an unexpected error', (_name, thrown) => {
    function Market(): never {
      throw thrown;
    }
    render(<TabErrorBoundary tabName="Market Intel"><Market /></TabErrorBoundary>);
    expect(screen.getByText('The Market Intel tab encountered an error: An unexpected error occurred')).toBeInTheDocument();
  });
});

describe('AnalysisStatus', () => {
  it.each([
    [{ loading: true }, 'Analyzing…'],
    [{ loading: true, loadingText: 'Scanning…', error: 'ignored' }, 'Scanning…'],
    [{ error: '<b>bad</b>' }, '<b>bad</b>'],
    [{ showEmpty: true, emptyText: 'No data yet' }, 'No data yet'],
  ])('shows %j as text', (props, text) => {
    render(<AnalysisStatus {...props} />);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('shows nothing without a state, and no retry link without a handler', () => {
    const { container } = render(<AnalysisStatus emptyText="hidden" />);
    expect(container).toBeEmptyDOMElement();
    render(<AnalysisStatus error="x" />);
    expect(screen.queryByText('Try again')).toBeNull();
  });
});
