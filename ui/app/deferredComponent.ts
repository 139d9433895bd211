import { createElement, lazy, useState, type ComponentType } from 'react';

export interface DeferredComponent<P extends object> {
  /** Suspends (inside a loading boundary) until the module has arrived, then renders it. */
  Component: ComponentType<P>;
  /** Starts fetching the module ahead of its first use; a failure shows at that use. */
  prefetch: () => void;
  /** True once the module has arrived or failed to. */
  isSettled: () => boolean;
  /** Fetches the module if need be; resolves when it has arrived or failed to. */
  settled: () => Promise<void>;
}

// A component whose module stays out of the start-up script. Unlike a bare `lazy`, a mount that
// starts after the module has arrived (fetched ahead, or used before) renders it at once, without
// a loading pass; the module is fetched once.
export function deferredComponent<P extends object>(
  load: () => Promise<ComponentType<P>>,
): DeferredComponent<P> {
  let loaded: ComponentType<P> | undefined;
  let failed = false;
  let pending: Promise<ComponentType<P>> | undefined;
  const fetchModule = () =>
    (pending ??= load().then(
      (component) => {
        loaded = component;
        return component;
      },
      (error: unknown) => {
        failed = true;
        throw error;
      },
    ));
  const Suspending = lazy(() => fetchModule().then((component) => ({ default: component })));

  function Deferred(props: P) {
    // Chosen once per mount: switching types when the module arrives would re-create the page
    // and lose its state.
    const [type] = useState<ComponentType<P>>(
      () => loaded ?? (Suspending as unknown as ComponentType<P>),
    );
    return createElement(type, props);
  }
  const settled = () =>
    fetchModule().then(
      () => undefined,
      () => undefined,
    );
  return {
    Component: Deferred,
    prefetch: () => void settled(),
    isSettled: () => loaded !== undefined || failed,
    settled,
  };
}
