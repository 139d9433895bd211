import { useCallback, useEffect, useRef, useState } from 'react';
import { AlertCircle, RefreshCw, Wifi, WifiOff } from 'lucide-react';
import { ensureServiceAccountPath, onServiceAccountPathChanged } from '../api/index';
import { invoke } from '../shell/invoke';
import { useSettingsStore } from '../stores/settingsStore';

const noop = () => undefined;

export interface ConnectionStatus {
  googlePlay: 'connected' | 'unconfigured' | 'error';
  googlePlayError: string | null;
}

export const CONNECTION_CHECK_INTERVAL_MS = 300_000;

const presentation = {
  connected: { Icon: Wifi, iconClass: 'text-green-400', label: 'API Connected' },
  unconfigured: { Icon: WifiOff, iconClass: 'text-kst-text-dim', label: 'Not configured' },
  error: { Icon: AlertCircle, iconClass: 'text-red-400', label: 'Connection error' },
} as const;

export function connectionTooltip(status: ConnectionStatus): string {
  switch (status.googlePlay) {
    case 'connected':
      return 'Google Play API connected';
    case 'unconfigured':
      return 'Service account not configured';
    default:
      return `Error: ${status.googlePlayError || 'Unknown'}`;
  }
}

/**
 * Google Play connection state in the sidebar: checked on mount, every 5 minutes, on click and
 * when the core is given another key file. The first check waits until the stored key-file path
 * has been pushed, or it would ask the core before it knows the key and show "Not configured".
 */
export function ConnectionIndicator() {
  const [status, setStatus] = useState<ConnectionStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const inFlight = useRef(false);
  const again = useRef(false);

  /** With `queue`, a check asked for while one runs follows it instead of being dropped. */
  const refresh = useCallback(async (queue = false) => {
    if (inFlight.current) {
      if (queue) again.current = true;
      return;
    }
    inFlight.current = true;
    setChecking(true);
    try {
      do {
        again.current = false;
        try {
          setStatus(await invoke<ConnectionStatus>('check_connection_status', {}));
        } catch {
          setStatus({ googlePlay: 'error', googlePlayError: 'Check failed' });
        }
      } while (again.current);
    } finally {
      inFlight.current = false;
      setChecking(false);
    }
  }, []);

  useEffect(() => {
    let live = true;
    let stopListening = () => {};
    const path = useSettingsStore.getState().googlePlayServiceAccountPath;
    const pushed = path ? ensureServiceAccountPath(path).then(noop, noop) : Promise.resolve();
    void pushed.then(() => {
      if (!live) return;
      void refresh();
      stopListening = onServiceAccountPathChanged(() => void refresh(true));
    });
    const timer = setInterval(() => void refresh(), CONNECTION_CHECK_INTERVAL_MS);
    return () => {
      live = false;
      stopListening();
      clearInterval(timer);
    };
  }, [refresh]);

  if (!status) return null;
  const known = presentation[status.googlePlay] ?? presentation.error;
  const { Icon, iconClass, label } = known;
  return (
    <button
      type="button"
      onClick={() => void refresh()}
      disabled={checking}
      title={connectionTooltip(status)}
      className="group flex w-full items-center gap-2 rounded px-2 py-1 text-[10px] text-kst-text-muted transition-colors hover:bg-kst-surface-alt hover:text-kst-text disabled:cursor-default"
    >
      {checking ? (
        <RefreshCw size={12} className="shrink-0 animate-spin text-kst-text-dim" aria-hidden />
      ) : (
        <Icon size={12} className={`shrink-0 ${iconClass}`} aria-hidden />
      )}
      <span className="flex-1 truncate text-left">{label}</span>
      <RefreshCw size={10} className="shrink-0 opacity-0 transition-opacity group-hover:opacity-100" aria-hidden />
    </button>
  );
}
