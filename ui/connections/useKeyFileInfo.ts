import { useCallback, useRef, useState } from 'react';
import { noKeyFileInfo, type KeyFileInfo } from './keyFile';

/**
 * The description of the key file asked about last. Answers may arrive out of order: a slower
 * answer for an earlier file must not describe the file chosen since.
 */
export function useKeyFileInfo() {
  const [keyInfo, setKeyInfo] = useState<KeyFileInfo>(noKeyFileInfo);
  const latestPath = useRef('');
  /** Describes `path` with `read` (no file: nothing to read). */
  const describeKeyFile = useCallback(async (path: string, read: (path: string) => Promise<KeyFileInfo>) => {
    latestPath.current = path;
    setKeyInfo(noKeyFileInfo);
    if (path === '') return;
    const info = await read(path);
    if (latestPath.current === path) setKeyInfo(info);
  }, []);
  return { keyInfo, describeKeyFile };
}
