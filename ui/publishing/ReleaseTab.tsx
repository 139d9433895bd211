import { formatPercent } from '../api/figures';
import { useRef, useState } from 'react';
import { FileArchive, Loader2, Package } from 'lucide-react';
import { analyzeAab } from '../api/index';
import type { BundleAnalysis } from '../api/types';
import { userErrorMessage } from '../errors/index';
import { open } from '../shell/dialog';
import { releaseTracks } from './editorTabs';
import { listingLimits } from './listingDraft';
import { Counter, inputClass } from './BasicInfoTab';
import { draftTicket } from './draftTicket';
import { useListingDraftStore } from './useListingDraftStore';
import { useMountedRef } from './useMountedRef';

/** "android.permission.CAMERA" → "CAMERA"; only the first prefix goes. */
export function shortPermissionName(permission: string): string {
  return permission.replace('android.permission.', '');
}

function AabAnalysisPanel({ analysis }: { analysis: BundleAnalysis }) {
  const permissions = Array.isArray(analysis.permissions) ? analysis.permissions : [];
  return (
    <div className="space-y-2 rounded-lg border border-kst-border bg-kst-surface-alt p-4" aria-label="AAB Analysis">
      <div className="flex items-center gap-2 text-sm font-semibold text-kst-text">
        <Package className="h-4 w-4 text-kst-primary" /> AAB Analysis
      </div>
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        <dt className="text-kst-text-dim">Package</dt>
        <dd className="font-mono text-kst-text">{analysis.packageName}</dd>
        <dt className="text-kst-text-dim">Version Code</dt>
        <dd className="font-mono text-kst-text">{analysis.versionCode}</dd>
        <dt className="text-kst-text-dim">Version Name</dt>
        <dd className="font-mono text-kst-text">{analysis.versionName}</dd>
      </dl>
      {permissions.length > 0 && (
        <div>
          <div className="mb-1 text-xs font-semibold text-kst-text-dim"> Permissions ({permissions.length})</div>
          <div className="flex flex-wrap gap-1">
            {permissions.map((p, i) => (
              <span key={`${p}-${i}`} className="rounded bg-kst-surface px-1.5 py-0.5 font-mono text-[10px] text-kst-text-muted">
                {shortPermissionName(p)}
              </span>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

export function ReleaseTab() {
  const release = useListingDraftStore((s) => s.release);
  const releaseNotes = useListingDraftStore((s) => s.releaseNotes);
  const setRelease = useListingDraftStore((s) => s.setRelease);
  const setField = useListingDraftStore((s) => s.setField);
  const [analysis, setAnalysis] = useState<BundleAnalysis | null>(null);
  const [analyzing, setAnalyzing] = useState(false);
  const [analysisError, setAnalysisError] = useState<string | null>(null);
  // Only the latest choice's analysis is shown; an earlier, slower one is dropped.
  const latestChoice = useRef(0);
  const mounted = useMountedRef();

  const chooseBundle = async () => {
    // The dialog stays open while the user may switch apps; its path belongs to this one only.
    const ticket = draftTicket();
    let chosen: string | null;
    try {
      chosen = await open({ multiple: false, filters: [{ name: 'AAB', extensions: ['aab'] }] });
    } catch (e) {
      console.warn('[Kestrava] Open dialog failed:', e);
      return;
    }
    const path = chosen;
    if (!path || !ticket.isCurrent()) return;
    setRelease({ aabPath: path });
    const choice = ++latestChoice.current;
    setAnalysis(null);
    setAnalysisError(null);
    setAnalyzing(true);
    try {
      const result = await analyzeAab(path);
      if (mounted.current && choice === latestChoice.current) setAnalysis(result);
    } catch (e) {
      if (mounted.current && choice === latestChoice.current) setAnalysisError(userErrorMessage(e));
    } finally {
      if (mounted.current && choice === latestChoice.current) setAnalyzing(false);
    }
  };

  return (
    <div className="max-w-2xl space-y-6">
      <section className="space-y-3">
        <div>
          <h3 className="text-base font-semibold text-kst-text">App Bundle (AAB)</h3>
          <p className="text-xs text-kst-text-dim">Upload your signed Android App Bundle</p>
        </div>
        <div className="flex items-center gap-3">
          <button
            type="button"
            onClick={() => void chooseBundle()}
            className="inline-flex items-center gap-2 rounded-lg border border-kst-border bg-kst-surface px-4 py-2 text-sm text-kst-text hover:bg-kst-surface-alt"
          >
            <FileArchive className="h-4 w-4" />
            {release.aabPath ? 'Replace AAB' : 'Choose AAB File'}
          </button>
          {release.aabPath && (
            <span className="min-w-0 truncate font-mono text-xs text-kst-text-muted" title={release.aabPath}>
              {release.aabPath}
            </span>
          )}
        </div>
        {analyzing && (
          <div className="flex items-center gap-2 text-sm text-kst-text-dim">
            <Loader2 className="h-4 w-4 animate-spin" /> Analyzing AAB...
          </div>
        )}
        {analysisError && <p className="text-sm text-kst-error">{analysisError}</p>}
        {analysis && <AabAnalysisPanel analysis={analysis} />}
      </section>

      <section className="space-y-2">
        <h3 className="text-base font-semibold text-kst-text">Release Track</h3>
        <div role="radiogroup" aria-label="Release Track" className="grid gap-2 sm:grid-cols-2">
          {releaseTracks.map((t) => (
            <label
              key={t.id}
              className={`flex cursor-pointer items-start gap-3 rounded-lg border p-3 ${
                release.track === t.id ? 'border-kst-primary bg-kst-primary/10' : 'border-kst-border bg-kst-surface'
              }`}
            >
              <input
                type="radio"
                name="release-track"
                value={t.id}
                checked={release.track === t.id}
                onChange={() => setRelease({ track: t.id })}
                className="mt-1 accent-kst-primary"
              />
              <span>
                <span className="block text-sm font-medium text-kst-text">{t.label}</span>
                <span className="block text-xs text-kst-text-dim">{t.description}</span>
              </span>
            </label>
          ))}
        </div>
      </section>

      {release.track === 'production' && (
        <section className="space-y-2">
          <label htmlFor="release-rollout" className="text-sm font-medium text-kst-text">
            Staged Rollout Percentage
          </label>
          <div className="flex items-center gap-3">
            <input
              id="release-rollout"
              type="range"
              min={1}
              max={100}
              step={1}
              value={release.rolloutPercentage}
              onChange={(e) => setRelease({ rolloutPercentage: Number(e.target.value) })}
              className="flex-1 accent-kst-primary"
            />
            <span className="w-12 text-right font-mono text-sm text-kst-text">{formatPercent(release.rolloutPercentage)}</span>
          </div>
        </section>
      )}

      <section className="space-y-1.5">
        <div className="flex items-baseline justify-between">
          <label htmlFor="release-notes" className="text-sm font-medium text-kst-text">
            Release Notes (What&apos;s New)
          </label>
          <Counter length={releaseNotes.length} limit={listingLimits.releaseNotes} />
        </div>
        <textarea
          id="release-notes"
          rows={4}
          maxLength={listingLimits.releaseNotes}
          value={releaseNotes}
          placeholder="What's new in this version?"
          onChange={(e) => setField('releaseNotes', e.target.value)}
          className={inputClass}
        />
      </section>
    </div>
  );
}
