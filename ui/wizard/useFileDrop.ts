// Files dropped on the window while a wizard view that takes a document is showing.

import { useEffect, useRef, useState } from 'react';
import { onDragDrop, type UnlistenFn } from '../shell/event';

/**
 * While `enabled`, hands the paths of files dropped on the window to `onDrop` and returns whether
 * files are being dragged over it, for the drop zone's highlight. The listener goes when the view
 * stops taking drops or unmounts, even if the shell answers the subscription only afterwards.
 */
export function useFileDrop(enabled: boolean, onDrop: (paths: string[]) => void): boolean {
  const [dragOver, setDragOver] = useState(false);
  const dropped = useRef(onDrop);
  dropped.current = onDrop;

  useEffect(() => {
    if (!enabled) return undefined;
    let unlisten: UnlistenFn | null = null;
    let active = true;
    onDragDrop((event) => {
      if (!active) return;
      if (event.type === 'over') setDragOver(true);
      else if (event.type === 'leave') setDragOver(false);
      else {
        setDragOver(false);
        dropped.current(event.paths);
      }
    })
      .then((stop) => {
        if (active) unlisten = stop;
        else stop();
      })
      .catch((error) => console.warn('[Kestrava] File drops are not available:', error));
    return () => {
      active = false;
      unlisten?.();
      setDragOver(false);
    };
  }, [enabled]);

  return dragOver;
}
