import { KeywordAnalysis } from './KeywordAnalysis';
import { KeywordGapPanel } from './KeywordGapPanel';
import { SearchSimulatorPanel } from './SearchSimulatorPanel';
import { TopicClustersPanel } from './TopicClustersPanel';
import type { AnalyticsState } from './useAnalyticsState';

/** The Keywords tab: the density table and the AI keyword analyses around it. */
export function KeywordsTab({ state }: { state: AnalyticsState }) {
  const hasDescription = state.editor.fullDescription.trim() !== '';
  const hasCompetitors = state.competitors.some((c) => !c.fetchError && c.description.trim() !== '');
  return (
    <div className="space-y-6">
      <KeywordAnalysis
        strategy={state.kwStrategy}
        strategyLoading={state.kwLoading}
        strategyError={state.kwError}
        onRunStrategy={(keywords) => void state.runKeywordStrategy(keywords)}
        strategyBlocked={!state.canRun('kwStrategy')}
        seasonality={state.seasonalityData}
        seasonalityLoading={state.seasonalityLoading}
        seasonalityError={state.seasonalityError}
        onRunSeasonality={(keywords) => void state.runSeasonality(keywords)}
        seasonalityBlocked={!state.canRun('seasonality')}
        tags={state.tagData}
        tagLoading={state.tagLoading}
        tagError={state.tagError}
        onRunTags={() => void state.runTags()}
      />
      <TopicClustersPanel
        data={state.topicData}
        loading={state.topicLoading}
        error={state.topicError}
        onAnalyze={() => void state.runTopicClusters()}
        blocked={!state.canRun('topic')}
        hasDescription={hasDescription}
      />
      <SearchSimulatorPanel
        results={state.searchResults}
        loading={state.searchLoading}
        error={state.searchError}
        onSimulate={(query) => void state.runSearchSimulation(query)}
        blocked={!state.canRun('search')}
        hasDescription={hasDescription}
      />
      <KeywordGapPanel
        data={state.kwGapData}
        loading={state.kwGapLoading}
        error={state.kwGapError}
        onAnalyze={() => void state.runKeywordGap()}
        blocked={!state.canRun('kwGap')}
        hasCompetitors={hasCompetitors}
      />
    </div>
  );
}
