import { ImageIcon } from 'lucide-react';
import { PdfExportButton } from '../reports/PdfExportButton';
import { useNavigationStore } from '../stores/navigationStore';
import { AsoScoreTab } from './AsoScoreTab';
import { BrandAuthorityPanel } from './BrandAuthorityPanel';
import { ConversionPanel } from './ConversionPanel';
import { ScoreHistory } from './ScoreHistory';
import { reportName } from './asoScore';
import { exportBrandPdf, exportConversionPdf } from './pdf/analyticsReports';
import type { AnalyticsState } from './useAnalyticsState';

/** The ASO Score tab: listing checks, their history and the two AI analyses of the listing. */
export function AsoTab({ state, onGoToKeywords }: { state: AnalyticsState; onGoToKeywords: () => void }) {
  const { pkg, editor, asoTotals, allApps } = state;
  const appName = editor.appName.trim() || 'App';
  const conversion = state.conversionData;
  const brand = state.brandData;
  return (
    <div className="space-y-6">
      <AsoScoreTab onGoToKeywords={onGoToKeywords} />
      {pkg && <ScoreHistory packageName={pkg} currentScore={asoTotals.score} maxScore={asoTotals.max} />}
      <ConversionPanel
        data={conversion}
        loading={state.conversionLoading}
        error={state.conversionError}
        onAnalyze={() => void state.runConversionAnalysis()}
        blocked={!state.canRun('conversion')}
        hasDescription={editor.fullDescription.trim() !== ''}
      />
      {conversion && (
        <PdfExportButton
          filename={reportName(editor.appName, 'Conversion Analysis')}
          onExport={(theme) => exportConversionPdf(conversion, appName, theme)}
        />
      )}
      <section aria-label="Screenshot Intelligence" className="flex items-start gap-3 rounded-xl border border-kst-border bg-kst-surface-alt/40 p-4">
        <ImageIcon className="mt-0.5 h-5 w-5 shrink-0 text-kst-primary" aria-hidden="true" />
        <div>
          <h3 className="text-sm font-semibold text-kst-text">Screenshot Intelligence</h3>
          <p className="mt-1 text-xs text-kst-text-muted">
            Headline analysis &amp; AI suggestions are now in <button
              type="button"
              onClick={() => useNavigationStore.getState().setView('screenshot-studio')}
              className="font-semibold text-kst-primary hover:underline"
            >
              Screenshot Studio
            </button> — analyze and
            apply improvements directly.
          </p>
        </div>
      </section>
      <BrandAuthorityPanel
        data={brand}
        loading={state.brandLoading}
        error={state.brandError}
        onAnalyze={() => void state.runBrandAuthority()}
        blocked={!state.canRun('brand')}
        hasApps={allApps.length > 0}
        appCount={allApps.length}
      />
      {brand && (
        <PdfExportButton filename={reportName(editor.appName, 'Brand Authority')} onExport={(theme) => exportBrandPdf(brand, appName, theme)} />
      )}
    </div>
  );
}
