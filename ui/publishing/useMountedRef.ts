import { useEffect, useRef, type MutableRefObject } from 'react';

/**
 * True while the component is mounted. Answers that arrive after it has gone are dropped instead
 * of being set on a component that no longer exists.
 */
export function useMountedRef(): MutableRefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
