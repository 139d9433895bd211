import { formatPercent } from '../api/figures';
import { useCallback, useEffect, useRef, useState } from 'react';
import { AlertTriangle, Bug, Check, Download, Loader2, RefreshCw, RotateCw } from 'lucide-react';
import { errorText } from '../errors';
import { updaterErrorText } from './updaterErrorText';

export type UpdaterPhase =
  | 'idle'
  | 'checking'
  | 'up-to-date'
  | 'available'
  | 'downloading'
  | 'installed'
  | 'error';

export const FIRST_CHECK_DELAY_MS = 5_000;
export const UP_TO_DATE_SHOWN_MS = 3_000;
const TAG = '[Kestrava:Updater]';

const RESTART_FAILED = 'Restart failed — please close and reopen Kestrava manually';

/** The facility is missing (a build without it): hide the widget instead of showing an error. */
const isMissingFacility = (text: string) =>
  text.includes('MODULE_NOT_FOUND') || text.includes('not a function');

export function UpdaterWidget() {
  const [phase, setPhase] = useState<UpdaterPhase>('idle');
  const [version, setVersion] = useState('');
  const [error, setError] = useState('');
  const [rawError, setRawError] = useState('');
  const [progress, setProgress] = useState(0);
  const [showDebug, setShowDebug] = useState(false);
  const mounted = useRef(true);
  const idleTimer = useRef<ReturnType<typeof setTimeout>>();

  const fail = useCallback((text: string, short: string) => {
    setError(short);
    setRawError(text);
    setPhase('error');
  }, []);

  const showUpToDate = useCallback(() => {
    setPhase('up-to-date');
    clearTimeout(idleTimer.current);
    idleTimer.current = setTimeout(() => {
      if (mounted.current) setPhase('idle');
    }, UP_TO_DATE_SHOWN_MS);
  }, []);

  const checkForUpdate = useCallback(async () => {
    setPhase('checking');
    setError('');
    setRawError('');
    console.log(`${TAG} Checking for updates...`);
    try {
      const { check } = await import('../shell/updater');
      const update = await check();
      if (!mounted.current) return;
      if (update) {
        console.log(`${TAG} Update available: v${update.version}`);
        setVersion(update.version);
        setPhase('available');
      } else {
        console.log(`${TAG} No update available (up to date)`);
        showUpToDate();
      }
    } catch (err) {
      const text = errorText(err);
      console.warn(`${TAG} Check failed:`, text);
      if (!mounted.current) return;
      if (isMissingFacility(text)) {
        console.log(`${TAG} Plugin not available (dev mode), hiding updater`);
        setPhase('idle');
      } else {
        fail(text, updaterErrorText(text));
      }
    }
  }, [fail, showUpToDate]);

  const installUpdate = useCallback(async () => {
    setPhase('downloading');
    setProgress(0);
    try {
      const { check } = await import('../shell/updater');
      const update = await check();
      if (!update) {
        if (mounted.current) showUpToDate();
        return;
      }
      let total = 0;
      let downloaded = 0;
      await update.downloadAndInstall((event) => {
        switch (event.event) {
          case 'Started':
            total = event.data.contentLength ?? 0;
            break;
          case 'Progress':
            downloaded += event.data.chunkLength;
            if (total > 0 && mounted.current) {
              setProgress(Math.min(100, Math.round((downloaded / total) * 100)));
            }
            break;
          case 'Finished':
            console.log(`${TAG} Download + install finished`);
            break;
        }
      });
      console.log(`${TAG} Update installed, awaiting restart`);
      if (mounted.current) {
        setVersion(update.version);
        setPhase('installed');
      }
    } catch (err) {
      const text = errorText(err);
      console.error(`${TAG} Install failed:`, text);
      if (mounted.current) fail(text, updaterErrorText(text));
    }
  }, [fail, showUpToDate]);

  const restart = useCallback(async () => {
    console.log(`${TAG} Relaunching...`);
    try {
      const { relaunch } = await import('../shell/process');
      await relaunch();
    } catch (err) {
      const text = errorText(err);
      console.error(`${TAG} Relaunch failed:`, text);
      if (mounted.current) fail(text, RESTART_FAILED);
    }
  }, [fail]);

  useEffect(() => {
    mounted.current = true;
    const first = setTimeout(() => void checkForUpdate(), FIRST_CHECK_DELAY_MS);
    return () => {
      mounted.current = false;
      clearTimeout(first);
      clearTimeout(idleTimer.current);
    };
  }, [checkForUpdate]);

  const line = 'flex items-center gap-1.5 px-2 py-1 text-[10px]';
  switch (phase) {
    case 'idle':
      return null;
    case 'checking':
      return (
        <div className={`${line} text-kst-text-dim`}>
          <Loader2 size={10} className="animate-spin" aria-hidden />
          <span>Checking for updates...</span>
        </div>
      );
    case 'up-to-date':
      return (
        <div className={`${line} text-green-400`}>
          <Check size={10} aria-hidden />
          <span>Up to date</span>
        </div>
      );
    case 'available':
      return (
        <button
          type="button"
          onClick={() => void installUpdate()}
          className={`${line} w-full rounded bg-kst-primary/10 font-semibold text-kst-primary hover:bg-kst-primary/20`}
        >
          <Download size={10} aria-hidden />
          <span>Update to v{version}</span>
        </button>
      );
    case 'downloading':
      return (
        <div className="px-2 py-1 text-[10px] text-kst-text-muted">
          <div className="flex items-center gap-1.5">
            <Loader2 size={10} className="animate-spin" aria-hidden />
            <span>{progress > 0 ? `Downloading... ${formatPercent(progress)}` : 'Downloading update...'}</span>
          </div>
          {progress > 0 && (
            <div className="mt-1 h-1 w-full overflow-hidden rounded-full bg-kst-primary/10">
              <div
                role="progressbar"
                aria-valuenow={progress}
                aria-valuemin={0}
                aria-valuemax={100}
                className="h-full rounded-full bg-kst-primary transition-all duration-300"
                style={{ width: `${progress}%` }}
              />
            </div>
          )}
        </div>
      );
    case 'installed':
      return (
        <button
          type="button"
          onClick={() => void restart()}
          className={`${line} w-full rounded bg-green-500/10 font-semibold text-green-400 hover:bg-green-500/20`}
        >
          <RotateCw size={10} aria-hidden />
          <span>Restart to finish update (v{version})</span>
        </button>
      );
    case 'error':
      return (
        <div className="px-2 py-1 text-[10px]">
          <div className="flex items-center gap-1.5 text-red-400">
            <AlertTriangle size={10} className="shrink-0" aria-hidden />
            <span className="flex-1 truncate" title={error || 'Update check failed'}>
              {error || 'Update check failed'}
            </span>
            {rawError && (
              <button
                type="button"
                title="Show debug info"
                aria-label="Show debug info"
                onClick={() => setShowDebug((shown) => !shown)}
                className="shrink-0 text-kst-text-dim hover:text-kst-text"
              >
                <Bug size={10} aria-hidden />
              </button>
            )}
          </div>
          {rawError && showDebug && (
            <pre className="mt-1 max-h-16 overflow-y-auto whitespace-pre-wrap break-all text-[9px] text-red-400">
              {rawError}
            </pre>
          )}
          <button
            type="button"
            onClick={() => void checkForUpdate()}
            className="mt-1 flex items-center gap-1 text-kst-text-muted hover:text-kst-text"
          >
            <RefreshCw size={10} aria-hidden />
            <span>Retry</span>
          </button>
        </div>
      );
  }
}
