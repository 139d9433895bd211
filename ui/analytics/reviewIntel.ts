// The sentiment analysis as the Reviews tab keeps it: read back from the AI result cache into the
// shape the tab draws, and looked up per review by identity rather than by list position, so a
// list that grew since the analysis keeps each badge on the review it was given for.

import {
  SENTIMENTS, URGENCIES,
  type ReviewAnalysis, type ReviewAnalysisEntry, type Sentiment,
} from './prompts/reviewPrompts';
import { asEnum, asList, asText, asTextList, countOf, isRecord } from './prompts/replyShape';
import { readReviewSummary } from './reviewSummary';

/** A cached analysis in the drawn shape, or null when the entry is not one. */
export function readReviewAnalysis(value: unknown): ReviewAnalysis | null {
  if (!isRecord(value)) return null;
  const analyses: ReviewAnalysisEntry[] = [];
  for (const entry of asList(value.analyses)) {
    // An entry without its review's identity cannot be placed safely on today's list.
    if (!isRecord(entry) || typeof entry.reviewId !== 'string') continue;
    analyses.push({
      index: countOf(entry.index),
      reviewId: entry.reviewId,
      sentiment: asEnum(entry.sentiment, SENTIMENTS, 'neutral'),
      topics: asTextList(entry.topics),
      urgency: asEnum(entry.urgency, URGENCIES, 'normal'),
    });
  }
  return {
    analyses,
    summary: readReviewSummary(value.summary) ?? { positive: 0, neutral: 0, negative: 0, mixed: 0, topIssues: [] },
    themes: asList(value.themes).filter(isRecord).map((t) => ({
      keyword: asText(t.keyword),
      count: countOf(t.count),
      sentiment: asEnum(t.sentiment, SENTIMENTS, 'neutral'),
      examples: asTextList(t.examples),
    })),
    analyzedAt: asText(value.analyzedAt),
  };
}

/** Each analysed review's entry by its identity; the first entry wins when the model repeated one. */
export function entriesByIdentity(analysis: ReviewAnalysis | null): Map<string, ReviewAnalysisEntry> {
  const map = new Map<string, ReviewAnalysisEntry>();
  for (const entry of analysis?.analyses ?? []) if (!map.has(entry.reviewId)) map.set(entry.reviewId, entry);
  return map;
}

export type ReviewFilter = 'all' | Sentiment;

/** A review the analysis did not cover passes every filter: there is nothing to hide it by. */
export function passesFilter(entry: ReviewAnalysisEntry | undefined, filter: ReviewFilter): boolean {
  return filter === 'all' || entry === undefined || entry.sentiment === filter;
}
