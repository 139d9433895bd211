// The two Gemini prompts of the Growth Intel page, with the retention inputs they are fed from.
// Replies pass the document readers before anyone sees them; the retention score is then pulled
// into line with the rates the developer entered, since Gemini tends to be generous with poor ones.

import { generateJson } from '../ai/gemini';
import { FIGURE_RANGES, clampInput } from '../api/figures';
import { promptJson } from '../ai/promptBlocks';
import { asNumber, asRecord, orNotSet, quoted } from '../analytics/prompts/replyShape';
import { normalizeRetention, normalizeStrategy, type RetentionDocument, type StrategyDocument } from './growthDocuments';

const STRATEGY_TOKENS = 16384;
const RETENTION_TOKENS = 8192;
const DESCRIPTION_EXCERPT = 500;
/** Scores at or below this mark a hard market (10 = easiest). */
export const HIGH_DIFFICULTY_SCORE = 3;

export const HIGH_DIFFICULTY_SENTENCE =
  'IMPORTANT: This is a HIGH-DIFFICULTY market. Install estimates must be conservative and realistic for a tough niche.';

export interface StrategyInput {
  appName: string;
  category: string;
  budget: number;
  asoScore: number;
  difficultyScore: number | null;
  competitorCount: number;
  shortDescription: string;
  fullDescription: string;
  nicheContext: string;
}

export function strategyPrompt(p: StrategyInput): string {
  const difficulty = p.difficultyScore === null ? 'Unknown' : `${p.difficultyScore}/10 (10 = easiest)`;
  const facts = [
    `App: ${quoted(p.appName)}`,
    `Category: ${orNotSet(p.category)}`,
    'Installs: New (0)',
    `ASO: ${p.asoScore}/100`,
    `Difficulty: ${difficulty}`,
    `Competitors tracked: ${p.competitorCount}`,
  ].join(' | ');
  const niche = p.nicheContext
    ? `\nNICHE CONTEXT (from real competitor analysis — use this to make the strategy SPECIFIC to this app's market, not generic category advice):\n${p.nicheContext}\n`
    : '';
  const budgetSentence =
    p.budget === 0
      ? 'Budget is $0 — create a 100% organic/free strategy. No paid ads.'
      : `Budget: $${p.budget}/month. Split between paid acquisition and organic efforts.`;
  const week = (n: number, focus: string, installs: number) => ({
    week: n,
    title: 'Short week title',
    focus,
    actions: ['Specific action', 'Specific action', 'Specific action'],
    budget: 0,
    expectedInstalls: installs,
    milestone: 'What is reached by the end of the week',
  });
  const example = {
    title: `30-Day Plan for ${p.appName}`,
    totalBudget: p.budget,
    estimatedInstalls: 500,
    weeks: [week(1, 'ASO Foundation', 50), week(2, 'Initial Traction', 100), week(3, 'Paid + Organic Mix', 150), week(4, 'Optimization', 200)],
    asoFixes: ['Specific listing fix', 'Specific listing fix', 'Specific listing fix'],
    marketingChannels: [{ channel: 'Channel name', budget: 0, expectedRoi: '3x' }],
    summary: '2-3 sentences on the plan',
    keyRisks: ['Risk', 'Risk'],
  };
  const rules = [
    '- Every action is under 15 words.',
    `- The weekly budgets add up to $${p.budget}.`,
    '- Install numbers are realistic; with a $0 budget they are very conservative.',
    '- Every action is about this app, not generic advice.',
    ...(p.difficultyScore !== null && p.difficultyScore <= HIGH_DIFFICULTY_SCORE ? [`- ${HIGH_DIFFICULTY_SENTENCE}`] : []),
    '- This is a Google Play app: every channel must suit Google Play (Google Ads app campaigns, Play promotional content, social media, content marketing, community building). Never suggest Apple Search Ads, iOS channels or App Store strategies.',
  ];
  return `You are a mobile app growth strategist. Write a 30-day breakout strategy for this app's launch on Google Play.

${facts}
Short desc: ${quoted(p.shortDescription)}
Desc (500ch): ${quoted(p.fullDescription, DESCRIPTION_EXCERPT)}
${niche}
${budgetSentence}

Return ONLY raw JSON (no markdown, no backticks) in exactly this shape:
${promptJson(example)}

RULES:
${rules.join('\n')}`;
}

/**
 * The strategy document. The app name, category and the ignored third text keep the order the
 * Analytics prompts use, so callers pass the draft's fields alike.
 */
export async function generateGrowthStrategy(
  appName: string,
  category: string,
  _unused: string,
  budget: number,
  asoScore: number,
  difficultyScore: number | null,
  competitorCount: number,
  shortDescription: string,
  fullDescription: string,
  nicheContext: string,
): Promise<StrategyDocument> {
  const prompt = strategyPrompt({ appName, category, budget, asoScore, difficultyScore, competitorCount, shortDescription, fullDescription, nicheContext });
  const doc = normalizeStrategy(await generateJson(prompt, STRATEGY_TOKENS, 'strategy'));
  if (!doc) throw new Error('The strategy reply was not a JSON object. Try again.');
  return doc;
}

// ---- retention ----

export interface RetentionRates {
  day1: number;
  day7: number;
  day30: number;
}

/** Good and average rates in percent for each day. */
export const RETENTION_BENCHMARKS = {
  day1: { good: 40, average: 25 },
  day7: { good: 20, average: 12 },
  day30: { good: 10, average: 5 },
} as const;

export type RetentionDay = keyof typeof RETENTION_BENCHMARKS;

export function benchmarkLabel(day: RetentionDay, rate: number): { label: string; tone: 'green' | 'amber' | 'red' } {
  const { good, average } = RETENTION_BENCHMARKS[day];
  if (rate >= good) return { label: 'Strong', tone: 'green' };
  if (rate >= average) return { label: 'Average', tone: 'amber' };
  return { label: 'Below avg', tone: 'red' };
}

/** A typed rate: 0..100, 0 when empty or not a number. */
export function clampRate(input: string | number): number {
  const n = typeof input === 'number' ? input : String(input).trim() === '' ? 0 : Number(String(input).trim());
  return Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : 0;
}

/** A typed install count: a whole number within the counts' range (FIGURE_RANGES), 0 when empty. */
export function parseInstalls(input: string | number): number {
  return Math.floor(clampInput(input, FIGURE_RANGES.count));
}

export const hasAnyRate = (r: RetentionRates): boolean => r.day1 !== 0 || r.day7 !== 0 || r.day30 !== 0;

export function retentionPrompt(appName: string, category: string, rates: RetentionRates, monthlyInstalls: number, nicheContext: string): string {
  const active30 = Math.round((monthlyInstalls * rates.day30) / 100);
  // Every point of the example is a number: a reply copying a word into the curve has no point to draw.
  const between = (from: number, to: number, share: number) => Math.round((from + (to - from) * share) * 10) / 10;
  const example = {
    sustainabilityScore: 55,
    retentionCurve: [
      { day: 0, retention: 100 },
      { day: 1, retention: rates.day1 },
      { day: 3, retention: between(rates.day1, rates.day7, 2 / 6) },
      { day: 7, retention: rates.day7 },
      { day: 14, retention: between(rates.day7, rates.day30, 7 / 23) },
      { day: 30, retention: rates.day30 },
      { day: 60, retention: between(rates.day30, 0, 0.2) },
      { day: 90, retention: between(rates.day30, 0, 0.3) },
    ],
    activeUsers30d: active30,
    activeUsers90d: 0,
    reviewVelocity: 'Expected reviews per week, e.g. "3-5 reviews/week"',
    rankingImpact: 'Growing | Sustainable | Declining',
    summary: '2-3 sentences on what these rates mean for the ranking',
    recommendations: ['Short, specific, actionable improvement', 'Another one', 'Another one'],
  };
  return `You are a mobile app retention analyst. Estimate how sustainable this app's store ranking is with its retention.

App: ${quoted(appName)} | Category: ${orNotSet(category)} | Installs: New (0)
${nicheContext ? `Niche context: ${nicheContext}\n` : ''}Day 1 retention: ${rates.day1}% | Day 7: ${rates.day7}% | Day 30: ${rates.day30}% | Monthly new installs: ${monthlyInstalls}

Return ONLY raw JSON (no markdown, no backticks) in exactly this shape:
${JSON.stringify(example, null, 2)}

RULES:
- retentionCurve has the days 0, 1, 3, 7, 14, 30, 60 and 90; day 0 is 100, days 1, 7 and 30 are the rates above, the other days are interpolated numbers.
- activeUsers30d = monthly installs × day-30 retention (${active30} here).
- sustainabilityScore from 0 to 100: day 1 above 40% is strong, day 7 above 20% is good, day 30 above 10% is excellent.
- rankingImpact is exactly one of Growing, Sustainable, Declining.
- Recommendations are short, specific and actionable.`;
}

const poorRates = (r: RetentionRates) => r.day1 < 20 && r.day7 < 10 && r.day30 < 5;
const goodRates = (r: RetentionRates) => r.day1 > 50 && r.day7 > 25 && r.day30 > 15;

/** Keeps the score within 0..100 and within what the entered rates can support. */
export function correctRetention(reply: unknown, rates: RetentionRates): RetentionDocument {
  const doc = normalizeRetention(reply);
  if (!doc) throw new Error('The retention reply was not a JSON object. Try again.');
  const raw = asNumber(asRecord(reply).sustainabilityScore);
  if (raw !== undefined && raw !== doc.sustainabilityScore) {
    console.warn(`[Kestrava] Sustainability ${raw} outside 0-100 — clamping to ${doc.sustainabilityScore}`);
  }
  const score = doc.sustainabilityScore;
  if (poorRates(rates) && score > 35) {
    console.warn(
      `[Kestrava] Sustainability ${score} too high for poor retention (D1:${rates.day1}% D7:${rates.day7}% D30:${rates.day30}%) — capping at 35`,
    );
    return { ...doc, sustainabilityScore: 35 };
  }
  if (goodRates(rates) && score < 50) {
    console.warn(`[Kestrava] Sustainability ${score} too low for good retention — raising to 50`);
    return { ...doc, sustainabilityScore: 50 };
  }
  return doc;
}

export async function estimateRetentionImpact(
  appName: string,
  category: string,
  _unused: string,
  day1: number,
  day7: number,
  day30: number,
  monthlyInstalls: number,
  nicheContext: string,
): Promise<RetentionDocument> {
  const rates = { day1, day7, day30 };
  const reply = await generateJson(retentionPrompt(appName, category, rates, monthlyInstalls, nicheContext), RETENTION_TOKENS, 'retention');
  return correctRetention(reply, rates);
}
