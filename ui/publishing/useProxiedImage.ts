// Remote store images loaded through the core's image proxy, which answers a data URL, so the
// page itself never contacts Google's image hosts.

import { useEffect, useState } from 'react';
import { invoke } from '../shell/invoke';

function proxy(url: string): Promise<string | null> {
  return invoke<string>('proxy_image', { url }).then(
    (src) => (typeof src === 'string' ? src : null),
    () => null,
  );
}

export function useProxiedImage(url: string | null | undefined): { src: string | null; loading: boolean } {
  const [state, setState] = useState<{ url: string | null; src: string | null; loading: boolean }>({
    url: null,
    src: null,
    loading: false,
  });
  useEffect(() => {
    if (!url) {
      setState({ url: null, src: null, loading: false });
      return;
    }
    let live = true;
    setState({ url, src: null, loading: true });
    void proxy(url).then((src) => {
      // The address changed or the tab closed meanwhile: this answer is for a picture no longer shown.
      if (live) setState({ url, src, loading: false });
    });
    return () => {
      live = false;
    };
  }, [url]);
  // Until the effect has run for a new address, the old picture must not show under it.
  if ((url ?? null) !== state.url) return { src: null, loading: Boolean(url) };
  return { src: state.src, loading: state.loading };
}

export function useProxiedImages(urls: readonly string[]): { srcs: (string | null)[]; loading: boolean } {
  const key = urls.join(',');
  const [state, setState] = useState<{ key: string; srcs: (string | null)[]; loading: boolean }>({
    key: '',
    srcs: [],
    loading: false,
  });
  useEffect(() => {
    const list = key === '' ? [] : urls;
    if (list.length === 0) {
      setState({ key, srcs: [], loading: false });
      return;
    }
    let live = true;
    setState({ key, srcs: [], loading: true });
    void Promise.all(list.map(proxy)).then((srcs) => {
      if (live) setState({ key, srcs, loading: false });
    });
    return () => {
      live = false;
    };
    // The list is compared by its addresses, not by its identity.
  }, [key]);
  if (key !== state.key) return { srcs: [], loading: key !== '' };
  return { srcs: state.srcs, loading: state.loading };
}
