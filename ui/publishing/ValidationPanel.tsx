import { formatWhole } from '../api/figures';
import { useMemo } from 'react';
import { AlertCircle, AlertTriangle, ArrowRight, CheckCircle2 } from 'lucide-react';
import { useListingDraftStore } from './useListingDraftStore';
import {
  issueTabIndex,
  issueTabOrder,
  listingSnapshot,
  tabHeading,
  tabTitle,
  validateListing,
  type ValidationIssue,
  type ValidationResult,
} from './validateListing';

/** The pre-publish check of the current draft, recomputed whenever the store changes. */
export function useListingValidation(): ValidationResult {
  const draft = useListingDraftStore();
  return useMemo(() => validateListing(listingSnapshot(draft)), [draft]);
}

const plural = (n: number, one: string, many: string) => `${formatWhole(n)} ${n === 1 ? one : many}`;

function IssueRow({ issue }: { issue: ValidationIssue }) {
  const isError = issue.severity === 'error';
  return (
    <li>
      <button
        type="button"
        onClick={() => useListingDraftStore.getState().setTab(issueTabIndex(issue.tab))}
        className="group flex w-full items-start gap-2 rounded-md px-2 py-1.5 text-left hover:bg-kst-surface-alt"
      >
        {isError ? (
          <AlertCircle aria-label="error" className="mt-0.5 h-4 w-4 shrink-0 text-kst-error" />
        ) : (
          <AlertTriangle aria-label="warning" className="mt-0.5 h-4 w-4 shrink-0 text-kst-warning" />
        )}
        <span className="min-w-0 flex-1">
          <span className="block text-sm text-kst-text">{issue.message}</span>
          <span className="block text-xs text-kst-text-muted">
            {tabTitle(issue.tab)} → {issue.field}
            <span className="ml-2 hidden text-kst-primary group-hover:inline">Go →</span>
          </span>
        </span>
      </button>
    </li>
  );
}

export function ValidationPanel({ onPublish }: { onPublish?: () => void }) {
  const result = useListingValidation();
  const { isValid, errorCount, warningCount } = result;

  const counts: string[] = [];
  if (errorCount > 0) counts.push(plural(errorCount, 'error', 'errors'));
  if (warningCount > 0) counts.push(plural(warningCount, 'warning', 'warnings'));

  const goToFirstError = () => {
    const first = result.errors[0];
    if (first) useListingDraftStore.getState().setTab(issueTabIndex(first.tab));
  };

  return (
    <div className="space-y-4">
      <div
        className={`flex items-center gap-3 rounded-lg border p-4 ${
          isValid ? 'border-kst-success/40 bg-kst-success/10' : 'border-kst-error/40 bg-kst-error/10'
        }`}
      >
        {isValid ? (
          <CheckCircle2 className="h-6 w-6 text-kst-success" />
        ) : (
          <AlertCircle className="h-6 w-6 text-kst-error" />
        )}
        <div>
          <div className="font-semibold text-kst-text">{isValid ? 'Ready to Publish' : 'Issues Found'}</div>
          <div className="text-sm text-kst-text-dim">{counts.length > 0 ? counts.join(' · ') : 'All checks passed'}</div>
        </div>
      </div>

      {issueTabOrder.map((tab) => {
        const issues = result.all.filter((i) => i.tab === tab);
        if (issues.length === 0) return null;
        const ordered = [
          ...issues.filter((i) => i.severity === 'error'),
          ...issues.filter((i) => i.severity === 'warning'),
        ];
        return (
          <section key={tab} aria-label={tabHeading(tab)}>
            <h4 className="mb-1 text-xs font-semibold tracking-wider text-kst-text-muted">{tabHeading(tab)}</h4>
            <ul className="space-y-0.5">
              {ordered.map((issue) => (
                <IssueRow key={`${issue.field}:${issue.message}`} issue={issue} />
              ))}
            </ul>
          </section>
        );
      })}

      {isValid && warningCount === 0 && (
        <p className="text-sm text-kst-success">All fields validated — ready for publish</p>
      )}

      {onPublish &&
        (isValid ? (
          <button
            type="button"
            onClick={onPublish}
            className="flex w-full items-center justify-center gap-2 rounded-lg bg-kst-primary px-4 py-3 font-semibold text-kst-bg hover:opacity-90"
          >
            Publish to Google Play <ArrowRight className="h-4 w-4" />
          </button>
        ) : (
          <button
            type="button"
            onClick={goToFirstError}
            className="w-full rounded-lg border border-kst-error/40 bg-kst-error/10 px-4 py-3 text-sm font-semibold text-kst-error hover:bg-kst-error/20"
          >
            Fix {formatWhole(errorCount)}
            {errorCount === 1 ? ' error' : ' errors'} to publish — click to go to first issue
          </button>
        ))}
    </div>
  );
}
