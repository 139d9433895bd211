// The sentiment summary of a cached review analysis, as the dashboard and the alerts read it.
// Cached documents may be old or hand-edited: any count that is not a usable number counts 0.

import type { ReviewAnalysis, Sentiment } from './prompts/reviewPrompts';
import { asEnum, asList, asText, countOf, isRecord } from './prompts/replyShape';

// Its own list rather than the prompt module's: the alerts banner sits in the main layout's
// chunk, which should not carry the Gemini client.
const sentiments: readonly Sentiment[] = ['positive', 'neutral', 'negative', 'mixed'];

export type ReviewSummary = ReviewAnalysis['summary'];

/** The `summary` of a review analysis (or a summary object itself), or null when there is none. */
export function readReviewSummary(value: unknown): ReviewSummary | null {
  if (!isRecord(value)) return null;
  return {
    positive: countOf(value.positive),
    neutral: countOf(value.neutral),
    negative: countOf(value.negative),
    mixed: countOf(value.mixed),
    topIssues: asList(value.topIssues)
      .filter(isRecord)
      .map((t) => ({ topic: asText(t.topic), count: countOf(t.count), sentiment: asEnum(t.sentiment, sentiments, 'neutral') })),
  };
}

/** The summary of a cached `reviewIntel` document, or null when the document has none. */
export function reviewSummaryOf(analysis: unknown): ReviewSummary | null {
  return isRecord(analysis) ? readReviewSummary(analysis.summary) : null;
}

export const reviewTotal = (s: ReviewSummary): number => s.positive + s.negative + s.neutral + s.mixed;

/** Negative reviews as a percentage of the four counts, 0 when nothing was analysed. */
export function negativeShare(s: ReviewSummary): number {
  const total = reviewTotal(s);
  return total === 0 ? 0 : (s.negative / total) * 100;
}
