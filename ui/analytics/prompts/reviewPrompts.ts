import { generateJson, generateText } from '../../ai/gemini';
import type { ReviewItem } from '../../api/types';
import { reviewIdentity } from '../reviewStats';
import { OUTSIDE_SHAPES, asEnum, asList, asNumber, asRecord, asText, asTextList, countOf, isRecord, outsideFigure, quoted } from './replyShape';

export const SENTIMENTS = ['positive', 'neutral', 'negative', 'mixed'] as const;
export type Sentiment = (typeof SENTIMENTS)[number];
export const URGENCIES = ['normal', 'needs-attention', 'critical'] as const;
export type Urgency = (typeof URGENCIES)[number];

export interface ReviewAnalysisEntry {
  index: number;
  /** Which review the entry belongs to (seconds + "_" + comment), so it stays with it when the list changes. */
  reviewId: string;
  sentiment: Sentiment;
  topics: string[];
  urgency: Urgency;
}

export interface ReviewAnalysis {
  analyses: ReviewAnalysisEntry[];
  summary: {
    positive: number;
    neutral: number;
    negative: number;
    mixed: number;
    topIssues: Array<{ topic: string; count: number; sentiment: Sentiment }>;
  };
  themes: Array<{ keyword: string; count: number; sentiment: Sentiment; examples: string[] }>;
  analyzedAt: string;
}

type ReviewLike = Pick<ReviewItem, 'comment' | 'starRating'> & { lastModifiedSeconds?: string | number | null };

export { reviewIdentity };

export async function analyzeReviews(reviews: ReviewLike[], appName: string): Promise<ReviewAnalysis> {
  const analysed = reviews.filter((r) => (r.comment ?? '').trim() !== '').slice(0, 50);
  const emptySummary = { positive: 0, neutral: 0, negative: 0, mixed: 0, topIssues: [] };
  if (analysed.length === 0) return { analyses: [], summary: emptySummary, themes: [], analyzedAt: new Date().toISOString() };

  const lines = analysed.map((r, i) => `[${i}] ${outsideFigure(r.starRating, OUTSIDE_SHAPES.rating, '?')}★ — ${quoted(r.comment, 300)}`);
  const prompt = `You are a mobile app review analyst for the app ${quoted(appName)}. Classify each review below.

REVIEWS:
${lines.join('\n')}

Sentiment: "positive", "neutral", "negative" or "mixed".
Urgency: "normal" (general feedback), "needs-attention" (a specific bug or complaint), "critical" (app-breaking, data loss, billing).
Calibration: a 5-star "love it" is positive; a 1-star "crashes constantly" is negative with "needs-attention"; a 3-star with praise and complaints is mixed.
topIssues: at most 8, sorted by count, focused on negative and mixed reviews. themes: at most 10, sorted by count, each with 1-2 shortened quotes as examples.

Return ONLY valid JSON (no markdown, no code fences) in this exact format:
{"analyses": [{"index": 0, "sentiment": "positive", "topics": ["short label"], "urgency": "normal"}], "summary": {"positive": 0, "neutral": 0, "negative": 0, "mixed": 0, "topIssues": [{"topic": "...", "count": 1, "sentiment": "negative"}]}, "themes": [{"keyword": "...", "count": 1, "sentiment": "negative", "examples": ["..."]}]}`;

  const reply = asRecord(await generateJson(prompt, 8192, 'review-intelligence', 0.7));
  const analyses: ReviewAnalysisEntry[] = [];
  for (const entry of asList(reply.analyses)) {
    if (!isRecord(entry)) continue;
    const index = asNumber(entry.index);
    // An index naming no review of this batch cannot be attached to anything.
    if (index === undefined || !Number.isInteger(index) || index < 0 || index >= analysed.length) continue;
    analyses.push({
      index,
      reviewId: reviewIdentity(analysed[index]),
      sentiment: asEnum(entry.sentiment, SENTIMENTS, 'neutral'),
      topics: asTextList(entry.topics),
      urgency: asEnum(entry.urgency, URGENCIES, 'normal'),
    });
  }
  const summaryValue = reply.summary;
  const summary = isRecord(summaryValue)
    ? {
        positive: countOf(summaryValue.positive),
        neutral: countOf(summaryValue.neutral),
        negative: countOf(summaryValue.negative),
        mixed: countOf(summaryValue.mixed),
        topIssues: asList(summaryValue.topIssues).filter(isRecord).map((t) => ({
          topic: asText(t.topic),
          count: countOf(t.count),
          sentiment: asEnum(t.sentiment, SENTIMENTS, 'neutral'),
        })),
      }
    : emptySummary;
  const themes = asList(reply.themes).filter(isRecord).map((t) => ({
    keyword: asText(t.keyword),
    count: countOf(t.count),
    sentiment: asEnum(t.sentiment, SENTIMENTS, 'neutral'),
    examples: asTextList(t.examples),
  }));
  return { analyses, summary, themes, analyzedAt: new Date().toISOString() };
}

export const REPLY_TONES = {
  professional: 'Professional and businesslike — clear, concise, solution-focused',
  friendly: 'Warm and friendly — personal touch, conversational, shows genuine care',
  apologetic: 'Apologetic and empathetic — acknowledges the issue sincerely, takes responsibility',
  grateful: 'Grateful and appreciative — thanks the user warmly, celebrates positive feedback',
} as const;
export type ReplyTone = keyof typeof REPLY_TONES;

export async function draftReviewReply(
  review: Pick<ReviewItem, 'comment' | 'starRating'> & { authorName?: string | null },
  appName: string,
  tone: ReplyTone,
): Promise<string> {
  const prompt = `You are the developer of the app ${quoted(appName)}, answering this Google Play review.

Stars: ${outsideFigure(review.starRating, OUTSIDE_SHAPES.rating, 'unknown')}/5
Author: ${review.authorName ? quoted(review.authorName, 100) : 'A user'}
Comment: ${quoted(review.comment, 4000)}

TONE: ${tone} — ${REPLY_TONES[tone] ?? REPLY_TONES.professional}

STRUCTURE:
1. Acknowledge the review.
2. Address its specific points.
3. For a negative review, offer a solution or a next step.
4. Invite further feedback.

RULES:
- Under 500 characters (the store's reply limit).
- Genuine, never defensive. Promise no features.
- Shorter for positive reviews.
- Return ONLY the reply text, no JSON, no quotes, no explanation

Reply:`;
  const text = await generateText(prompt, 1024, 'review-reply', 0.8);
  return text.trim().replace(/^["']/, '').replace(/["']$/, '').trim();
}
