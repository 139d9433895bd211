import { useEffect } from 'react';

export interface KeyboardShortcuts {
  /** Ctrl/Cmd + S */
  onSave?: () => void;
  /** Ctrl/Cmd + Enter */
  onPublish?: () => void;
  /** Ctrl/Cmd + G */
  onGenerate?: () => void;
  /** Escape, with or without modifiers */
  onEscape?: () => void;
}

const commandKeys = { s: 'onSave', Enter: 'onPublish', g: 'onGenerate' } as const;

/**
 * Listens for the editor shortcuts on the window while the component is mounted. The browser's
 * own meaning of Ctrl+S, Ctrl+Enter and Ctrl+G is suppressed even without a callback.
 */
export function useKeyboardShortcuts(shortcuts: KeyboardShortcuts): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && Object.prototype.hasOwnProperty.call(commandKeys, event.key)) {
        event.preventDefault();
        shortcuts[commandKeys[event.key as keyof typeof commandKeys]]?.();
        return;
      }
      if (event.key === 'Escape') shortcuts.onEscape?.();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [shortcuts]);
}
