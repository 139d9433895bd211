import { useState, type ComponentType } from 'react';
import { ArrowLeft, Gauge, Globe, KeyRound, LayoutDashboard, MessageSquare, Swords, TrendingUp } from 'lucide-react';
import { AppSwitcher } from '../research/AppSwitcher';
import { AsoTab } from './AsoTab';
import { CompetitorsTabFromState } from './CompetitorsTab';
import { GrowthDashboardTab } from './GrowthDashboardTab';
import { KeywordsTab } from './KeywordsTab';
import { MarketIntelTabFromState } from './MarketIntelTab';
import { RankTrackerTab } from './RankTrackerTab';
import { ReviewIntelligenceTab } from './ReviewIntelligenceTab';
import { TabErrorBoundary } from './TabErrorBoundary';
import { useAnalyticsState } from './useAnalyticsState';

export type AnalyticsTabId = 'dashboard' | 'aso' | 'keywords' | 'competitors' | 'trends' | 'market' | 'ranks';

export const analyticsTabs: ReadonlyArray<{ id: AnalyticsTabId; label: string; icon: ComponentType<{ className?: string }> }> = [
  { id: 'dashboard', label: 'Dashboard', icon: LayoutDashboard },
  { id: 'aso', label: 'ASO Score', icon: Gauge },
  { id: 'keywords', label: 'Keywords', icon: KeyRound },
  { id: 'competitors', label: 'Competitors', icon: Swords },
  { id: 'trends', label: 'Reviews', icon: MessageSquare },
  { id: 'market', label: 'Market Intel', icon: Globe },
  { id: 'ranks', label: 'Rank Tracker', icon: TrendingUp },
];

export function AnalyticsPage({ onBack }: { onBack: () => void }) {
  const [activeTab, setActiveTab] = useState<AnalyticsTabId>('dashboard');
  // The state lives with the page, which stays mounted, so runs and results outlive a visit.
  const state = useAnalyticsState();
  const active = analyticsTabs.find((t) => t.id === activeTab) ?? analyticsTabs[0];

  return (
    <div className="flex h-full flex-col bg-kst-bg">
      <header className="flex shrink-0 items-center gap-3 border-b border-kst-border px-6 py-3">
        <button
          type="button"
          onClick={onBack}
          aria-label="Back to Dashboard"
          title="Back to Dashboard"
          className="rounded-lg p-2 text-kst-text-muted hover:bg-kst-surface-alt hover:text-kst-text"
        >
          <ArrowLeft className="h-5 w-5" aria-hidden="true" />
        </button>
        <h1 className="text-xl font-bold text-kst-text">Analytics &amp; Intelligence</h1>
        <div className="ml-auto">
          <AppSwitcher />
        </div>
      </header>
      <nav role="tablist" aria-label="Analytics tabs" className="flex shrink-0 overflow-x-auto border-b border-kst-border px-6">
        {analyticsTabs.map(({ id, label, icon: Icon }) => {
          const selected = id === activeTab;
          return (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={selected}
              onClick={() => setActiveTab(id)}
              className={`flex shrink-0 items-center gap-2 whitespace-nowrap border-b-2 px-4 py-3 text-sm font-medium ${
                selected ? 'border-kst-primary text-kst-primary' : 'border-transparent text-kst-text-muted hover:text-kst-text'
              }`}
            >
              <Icon className="h-4 w-4" aria-hidden="true" />
              {label}
            </button>
          );
        })}
      </nav>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div role="tabpanel" aria-label={active.label} className="mx-auto max-w-6xl px-6 py-6">
          <TabErrorBoundary key={active.id} tabName={active.label}>
            {active.id === 'dashboard' ? (
              <GrowthDashboardTab
                onNavigateTab={setActiveTab}
                onRefreshAll={() => void state.refreshAll()}
                refreshing={state.refreshingAll}
                barrierData={state.barrierData}
                breakoutData={state.breakoutData}
                brandData={state.brandData}
                conversionData={state.conversionData}
              />
            ) : active.id === 'aso' ? (
              <AsoTab state={state} onGoToKeywords={() => setActiveTab('keywords')} />
            ) : active.id === 'keywords' ? (
              <KeywordsTab state={state} />
            ) : active.id === 'competitors' ? (
              <CompetitorsTabFromState state={state} />
            ) : active.id === 'trends' ? (
              <ReviewIntelligenceTab />
            ) : active.id === 'market' ? (
              <MarketIntelTabFromState state={state} />
            ) : (
              <RankTrackerTab />
            )}
          </TabErrorBoundary>
        </div>
      </div>
    </div>
  );
}
