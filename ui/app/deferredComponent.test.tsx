import { act, cleanup, render, screen } from '@testing-library/react';
import { Component, Suspense, useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { deferredComponent } from './deferredComponent';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Counter({ label }: { label: string }) {
  const [count, setCount] = useState(0);
  return (
    <button type="button" onClick={() => setCount((n) => n + 1)}>
      {label} {count}
    </button>
  );
}

// A module whose arrival the test decides.
function controlledModule() {
  let arrive!: () => void;
  let fail!: (error: Error) => void;
  const load = vi.fn(
    () =>
      new Promise<typeof Counter>((resolve, reject) => {
        arrive = () => resolve(Counter);
        fail = reject;
      }),
  );
  return { load, arrive: () => arrive(), fail: (error: Error) => fail(error) };
}

class Boundary extends Component<{ children: ReactNode }, { error: Error | null }> {
  state = { error: null as Error | null };
  static getDerivedStateFromError(error: Error) {
    return { error };
  }
  render() {
    return this.state.error ? <p>failed: {this.state.error.message}</p> : this.props.children;
  }
}

const inBoundary = (node: ReactNode) => (
  <Boundary>
    <Suspense fallback={<p>loading</p>}>{node}</Suspense>
  </Boundary>
);

describe('deferredComponent', () => {
  it('shows the loading boundary until the module arrives, and fetches it once', async () => {
    const module = controlledModule();
    const { Component: Deferred, isSettled } = deferredComponent(module.load);
    const view = render(inBoundary(<Deferred label="a" />));
    expect(screen.getByText('loading')).toBeInTheDocument();
    expect(isSettled()).toBe(false);
    await act(async () => module.arrive());
    expect(screen.getByRole('button')).toHaveTextContent('a 0');
    expect(isSettled()).toBe(true);
    view.rerender(inBoundary(<Deferred label="b" />));
    expect(module.load).toHaveBeenCalledTimes(1);
  });

  it('renders at once, without a loading pass, once the module was fetched ahead', async () => {
    const module = controlledModule();
    const deferred = deferredComponent(module.load);
    deferred.prefetch();
    const settled = deferred.settled();
    module.arrive();
    await settled;
    render(inBoundary(<deferred.Component label="ready" />));
    expect(screen.queryByText('loading')).toBeNull();
    expect(screen.getByRole('button')).toHaveTextContent('ready 0');
    expect(module.load).toHaveBeenCalledTimes(1);
  });

  it('keeps the state of a page that mounted before its module arrived', async () => {
    const module = controlledModule();
    const { Component: Deferred } = deferredComponent(module.load);
    const view = render(inBoundary(<Deferred label="page" />));
    await act(async () => module.arrive());
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button')).toHaveTextContent('page 1');
    // The parent renders again after the module has arrived: the same instance stays.
    view.rerender(inBoundary(<Deferred label="page" />));
    expect(screen.getByRole('button')).toHaveTextContent('page 1');
  });

  it('hands a module that fails to arrive to the error boundary, also after a prefetch', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    // React reports the caught error to the window as well; keep it out of the test output.
    const swallow = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener('error', swallow);
    onTestFinished(() => window.removeEventListener('error', swallow));
    const module = controlledModule();
    const deferred = deferredComponent(module.load);
    deferred.prefetch();
    const settled = deferred.settled();
    module.fail(new Error('chunk missing'));
    await settled;
    expect(deferred.isSettled()).toBe(true);
    render(inBoundary(<deferred.Component label="x" />));
    expect(await screen.findByText('failed: chunk missing')).toBeInTheDocument();
  });
});
