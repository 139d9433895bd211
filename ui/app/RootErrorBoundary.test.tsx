import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RootErrorBoundary } from './RootErrorBoundary';
import { showStartupError } from './startupError';

const hostile = '<img src=x onerror="window.__pwned = true">';

function Thrower({ error }: { error: unknown }): never {
  throw error;
}

// React reports a caught render error to the window as well; keep it out of the test output.
const swallow = (event: ErrorEvent) => event.preventDefault();

describe('error screens', () => {
  beforeEach(() => window.addEventListener('error', swallow));
  afterEach(() => {
    window.removeEventListener('error', swallow);
    vi.restoreAllMocks();
  });

  it('RootErrorBoundary replaces the tree and shows the message as text', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload });
    const { container } = render(
      <RootErrorBoundary>
        <p>sidebar</p>
        <Thrower error={new Error(hostile)} />
      </RootErrorBoundary>,
    );
    expect(screen.getByRole('heading')).toHaveTextContent('Kestrava — Something went wrong');
    expect(screen.queryByText('sidebar')).toBeNull();
    expect(container.querySelector('pre')!.textContent).toMatch(new RegExp(`^${hostile.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\n\\n`));
    expect(container.querySelector('img')).toBeNull();
    expect(logged.mock.calls.some((call) => call[0] === '[Kestrava] React Error Boundary caught:')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Reload App' }));
    expect(reload).toHaveBeenCalledOnce();
  });

  it('RootErrorBoundary says "Unknown error" for an empty throw', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { container } = render(
      <RootErrorBoundary>
        <Thrower error="" />
      </RootErrorBoundary>,
    );
    expect(container.querySelector('pre')!.textContent).toBe('Unknown error\n\n');
  });

  it('the start-up error page inserts message and stack as text', () => {
    const root = document.createElement('div');
    const error = new Error(hostile);
    error.stack = `Error: ${hostile}\n    at <script>boot</script>`;
    showStartupError(root, error);
    expect(root.querySelector('h1')!.textContent).toBe('Kestrava — Startup Error');
    expect(root.querySelector('pre')!.textContent).toBe(`${hostile}\n\n${error.stack}`);
    expect(root.querySelector('img, script')).toBeNull();
    expect(root.querySelector('button')!.textContent).toBe('Reload');
  });
});
