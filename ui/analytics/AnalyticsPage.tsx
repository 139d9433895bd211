import { useState } from 'react';
import { Gauge, Globe, KeyRound, LayoutDashboard, MessageSquare, Swords, TrendingUp } from 'lucide-react';
import { TabbedPageHeader, type PageTab } from '../research/TabbedPageHeader';
import { AsoTab } from './AsoTab';
import { CompetitorsTabFromState } from './CompetitorsTab';
import { GrowthDashboardTab } from './GrowthDashboardTab';
import { KeywordsTab } from './KeywordsTab';
import { MarketIntelTabFromState } from './MarketIntelTab';
import { RankTrackerTab } from './RankTrackerTab';
import { ReviewIntelligenceTab } from './ReviewIntelligenceTab';
import { ReadFailure } from '../components/ReadFailure';
import { TabErrorBoundary } from './TabErrorBoundary';
import { cachedName, useAnalyticsState, type AnalyticsState, type CachedFeature } from './useAnalyticsState';

export type AnalyticsTabId = 'dashboard' | 'aso' | 'keywords' | 'competitors' | 'trends' | 'market' | 'ranks';

export const analyticsTabs: ReadonlyArray<PageTab<AnalyticsTabId>> = [
  { id: 'dashboard', label: 'Dashboard', icon: LayoutDashboard },
  { id: 'aso', label: 'ASO Score', icon: Gauge },
  { id: 'keywords', label: 'Keywords', icon: KeyRound },
  { id: 'competitors', label: 'Competitors', icon: Swords },
  { id: 'trends', label: 'Reviews', icon: MessageSquare },
  { id: 'market', label: 'Market Intel', icon: Globe },
  { id: 'ranks', label: 'Rank Tracker', icon: TrendingUp },
];

/** The cache entries each tab shows or runs from, whose failed read it shows. */
const tabEntries: Record<AnalyticsTabId, readonly CachedFeature[]> = {
  dashboard: ['barrier', 'breakout', 'brand', 'conversion'],
  aso: ['conversion', 'brand'],
  // The keyword gap runs from the competitor list: while it is unread the gap stays off, and says why here.
  keywords: ['kwStrategy', 'seasonality', 'tagRecommendations', 'topic', 'search', 'kwGap', 'icp', 'competitors'],
  competitors: ['competitors'],
  trends: [],
  market: ['barrier', 'breakout'],
  ranks: [],
};

function CacheReadFailures({ state, features }: { state: AnalyticsState; features: readonly CachedFeature[] }) {
  return features.map((feature) => {
    const reason = state.readErrors[feature];
    return reason === undefined ? null : (
      <ReadFailure key={feature} text={`${cachedName[feature]} could not be loaded: ${reason}`} onRetry={() => state.retryCacheRead(feature)} />
    );
  });
}

export function AnalyticsPage({ onBack }: { onBack: () => void }) {
  const [activeTab, setActiveTab] = useState<AnalyticsTabId>('dashboard');
  // The state lives with the page, which stays mounted, so runs and results outlive a visit.
  const state = useAnalyticsState();
  const active = analyticsTabs.find((t) => t.id === activeTab) ?? analyticsTabs[0];

  return (
    <div className="flex h-full flex-col bg-kst-bg">
      <TabbedPageHeader title="Analytics & Intelligence" tabsLabel="Analytics tabs" tabs={analyticsTabs} active={activeTab} onSelect={setActiveTab} onBack={onBack} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div role="tabpanel" aria-label={active.label} className="mx-auto max-w-6xl px-6 py-6">
          <CacheReadFailures state={state} features={tabEntries[active.id]} />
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
