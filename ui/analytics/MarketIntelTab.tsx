import { PdfExportButton } from '../reports/PdfExportButton';
import { BreakoutPanel } from './BreakoutPanel';
import { CategoryBarrierPanel } from './CategoryBarrierPanel';
import { exportBarrierPdf, exportBreakoutPdf } from './pdf/analyticsReports';
import type { BreakoutResult } from './prompts/growthPrompts';
import type { BarrierResult } from './prompts/marketPrompts';
import type { AnalyticsState } from './useAnalyticsState';

export interface MarketIntelTabProps {
  appName: string;
  hasCategory: boolean;
  barrierData: BarrierResult | null;
  barrierLoading: boolean;
  barrierError: string;
  onAnalyze: () => void;
  /** Keep the runs off while a stored result they would replace or read could not be read. */
  barrierBlocked?: boolean;
  breakoutBlocked?: boolean;
  breakoutData: BreakoutResult | null;
  breakoutLoading: boolean;
  breakoutError: string;
  onPredict: () => void;
}

/** The "Market Intel" tab: how hard the niche is to enter, then the breakout prediction built on it. */
export function MarketIntelTab(props: MarketIntelTabProps) {
  const name = props.appName || 'App';
  return (
    <div className="space-y-6">
      <CategoryBarrierPanel
        data={props.barrierData}
        loading={props.barrierLoading}
        error={props.barrierError}
        onAnalyze={props.onAnalyze}
        hasCategory={props.hasCategory}
        blocked={props.barrierBlocked}
      />
      {props.barrierData && (
        <PdfExportButton filename={`${name} - Category Barrier`} onExport={(theme) => exportBarrierPdf(props.barrierData!, name, theme)} />
      )}
      <BreakoutPanel
        data={props.breakoutData}
        loading={props.breakoutLoading}
        error={props.breakoutError}
        onPredict={props.onPredict}
        barrierData={props.barrierData}
        blocked={props.breakoutBlocked}
      />
      {props.breakoutData && (
        <PdfExportButton filename={`${name} - Breakout Engine`} onExport={(theme) => exportBreakoutPdf(props.breakoutData!, name, theme)} />
      )}
    </div>
  );
}

/** The tab wired to the page state. */
export function MarketIntelTabFromState({ state }: { state: AnalyticsState }) {
  const { appName, category } = state.editor;
  return (
    <MarketIntelTab
      appName={appName}
      hasCategory={!!(category.trim() || appName.trim())}
      barrierData={state.barrierData}
      barrierLoading={state.barrierLoading}
      barrierError={state.barrierError}
      onAnalyze={() => void state.runCategoryBarrier()}
      barrierBlocked={!state.canRun('barrier')}
      breakoutBlocked={!state.canRun('breakout')}
      breakoutData={state.breakoutData}
      breakoutLoading={state.breakoutLoading}
      breakoutError={state.breakoutError}
      onPredict={() => void state.runBreakout()}
    />
  );
}
