import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, renderHook } from '@testing-library/react';
import { useKeyboardShortcuts, type KeyboardShortcuts } from './useKeyboardShortcuts';

afterEach(cleanup);

function press(init: KeyboardEventInit) {
  const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
  window.dispatchEvent(event);
  return event;
}

describe('useKeyboardShortcuts', () => {
  it.each([
    { keys: { key: 's', ctrlKey: true }, callback: 'onSave', prevented: true },
    { keys: { key: 's', metaKey: true }, callback: 'onSave', prevented: true },
    { keys: { key: 'Enter', ctrlKey: true }, callback: 'onPublish', prevented: true },
    { keys: { key: 'g', metaKey: true }, callback: 'onGenerate', prevented: true },
    { keys: { key: 'Escape' }, callback: 'onEscape', prevented: false },
    { keys: { key: 'Escape', ctrlKey: true }, callback: 'onEscape', prevented: false },
    { keys: { key: 'S', ctrlKey: true }, callback: null, prevented: false },
    { keys: { key: 's' }, callback: null, prevented: false },
    { keys: { key: 'Enter' }, callback: null, prevented: false },
  ])('$keys → $callback', ({ keys, callback, prevented }) => {
    const shortcuts = { onSave: vi.fn(), onPublish: vi.fn(), onGenerate: vi.fn(), onEscape: vi.fn() };
    renderHook(() => useKeyboardShortcuts(shortcuts));
    const event = press(keys);
    for (const [name, fn] of Object.entries(shortcuts)) {
      expect(fn, name).toHaveBeenCalledTimes(name === callback ? 1 : 0);
    }
    expect(event.defaultPrevented).toBe(prevented);
  });

  it('prevents the default of a Ctrl combination even without its callback', () => {
    renderHook(() => useKeyboardShortcuts({}));
    expect(press({ key: 's', ctrlKey: true }).defaultPrevented).toBe(true);
  });

  it('uses the newest callbacks and stops listening on unmount', () => {
    const first = { onSave: vi.fn() };
    const second = { onSave: vi.fn() };
    const { rerender, unmount } = renderHook((props: KeyboardShortcuts) => useKeyboardShortcuts(props), {
      initialProps: first,
    });
    rerender(second);
    press({ key: 's', ctrlKey: true });
    expect(first.onSave).not.toHaveBeenCalled();
    expect(second.onSave).toHaveBeenCalledTimes(1);
    unmount();
    press({ key: 's', ctrlKey: true });
    expect(second.onSave).toHaveBeenCalledTimes(1);
  });
});
