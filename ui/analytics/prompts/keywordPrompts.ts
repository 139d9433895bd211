import { generateJson, generateText } from '../../ai/gemini';
import { icpBlock, keywordList, type IdealCustomerProfile } from '../../ai/promptBlocks';
import { repairJson } from '../../ai/repairJson';
import {
  JSON_SHAPE_SENTENCE, asCount, asEnum, asList, asNumber, asRecord, asText, asTextList, isRecord, orNotSet, outerSpan, quoted,
  stripFences,
} from './replyShape';

type Icp = Partial<IdealCustomerProfile> | null | undefined;

// ---- keyword strategy ----

export const GRADES = ['A', 'B', 'C', 'D', 'F'] as const;
export type Grade = (typeof GRADES)[number];
export const PRIORITIES = ['high', 'medium', 'low'] as const;
export type Priority = (typeof PRIORITIES)[number];

export interface KeywordStrategy {
  overallGrade: Grade;
  summary: string;
  actions: Array<{ priority: Priority; action: string; reason: string }>;
  missingKeywords: string[];
  titleSuggestion: string;
  shortDescSuggestion: string;
}

const DEFAULT_STRATEGY_SUMMARY = 'Keyword strategy analysis completed. See actions for specific recommendations.';

function strategyPrompt(appName: string, shortDescription: string, fullDescription: string, category: string, keywords: string[], icp: Icp): string {
  return `You are an ASO strategist for Google Play.${icpBlock(icp)}
STEP 1: Understand the app.
STEP 2: Analyse keyword gaps: high-value terms the listing never mentions, long-tail clusters of 3-4 words, intent-based keywords.
STEP 3: Generate the strategy.

App name: ${quoted(appName)}
Short description: ${quoted(shortDescription, 80)}
Category: ${orNotSet(category)}
Top keywords by frequency: ${keywordList(keywords)}
Full description (first 1200 chars): ${quoted(fullDescription, 1200)}

GOOD example (relaxation sounds app): grade C; "Add 'sleep sounds for babies' and 'white noise for studying' — the listing only says 'relaxing audio'".
WHY: specific gaps with real search phrases.
BAD example: grade B; "Add more keywords", missing keywords "app", "sounds", "best".
WHY: vague advice and generic one-word keywords nobody ranks for.

${JSON_SHAPE_SENTENCE}
{"overallGrade": "A|B|C|D|F", "summary": "2-3 sentences", "actions": [{"priority": "high|medium|low", "action": "...", "reason": "..."}], "missingKeywords": ["8 specific search terms, at least 3 of 3+ words"], "titleSuggestion": "brand + 1-2 keywords, max 30 characters", "shortDescSuggestion": "Brand: benefit hook, max 80 characters"}
Give 4-6 actions.`;
}

export function readStrategy(value: unknown): KeywordStrategy {
  const reply = asRecord(value);
  const summary = asText(reply.summary);
  return {
    overallGrade: asEnum(reply.overallGrade, GRADES, 'C'),
    summary: summary.length < 20 ? DEFAULT_STRATEGY_SUMMARY : summary,
    actions: asList(reply.actions).filter(isRecord).map((a) => ({
      priority: asEnum(a.priority, PRIORITIES, 'medium'),
      action: asText(a.action),
      reason: asText(a.reason),
    })),
    missingKeywords: asTextList(reply.missingKeywords).filter((k) => k.length > 1),
    titleSuggestion: asText(reply.titleSuggestion),
    shortDescSuggestion: asText(reply.shortDescSuggestion),
  };
}

export async function analyzeKeywordStrategy(
  appName: string,
  shortDescription: string,
  fullDescription: string,
  category: string,
  keywords: string[],
  icp: Icp,
): Promise<KeywordStrategy> {
  const prompt = strategyPrompt(appName, shortDescription, fullDescription, category, keywords, icp);
  const text = stripFences(await generateText(prompt, 8192, 'keyword-strategy', 0.4));
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    const span = outerSpan(text, '{', '}');
    if (span === null) throw new Error('Failed to parse keyword strategy response');
    try {
      parsed = JSON.parse(repairJson(span));
    } catch {
      throw new Error('Failed to parse keyword strategy response');
    }
  }
  const actions = asRecord(parsed).actions;
  if (!Array.isArray(actions) || actions.length < 2) {
    console.warn('[Kestrava] Keyword strategy had insufficient actions — retrying');
    try {
      const retryText = stripFences(await generateText(prompt, 8192, 'keyword-strategy-retry', 0.4));
      const retry = JSON.parse(outerSpan(retryText, '{', '}') ?? retryText);
      const retryActions = asRecord(retry).actions;
      if (Array.isArray(retryActions) && retryActions.length >= 2) parsed = retry;
    } catch {
      // the first reply stands
    }
  }
  return readStrategy(parsed);
}

// ---- topic clusters ----

export interface TopicClusters {
  /** `coverage` as answered: "strong", "moderate", "weak", "missing", or another text the panel shows as weak. */
  clusters: Array<{ topic: string; keywords: string[]; coverage: string; wordCount: number; suggestion: string }>;
  missingTopics: Array<{ topic: string; suggestedKeywords: string[]; reason: string }>;
  summary: string;
}

export async function analyzeTopicClusters(appName: string, category: string, fullDescription: string, keywords: string[]): Promise<TopicClusters> {
  const prompt = `You are a semantic SEO and ASO expert. Cluster this app's keywords into topics.

App name: ${quoted(appName)}
Category: ${orNotSet(category)}
Top keywords by frequency: ${keywordList(keywords)}
Full description (first 1000 chars): ${quoted(fullDescription, 1000)}

RULES:
- 4-8 clusters; topic names of 2-3 words.
- coverage: strong = 5+ relevant keywords, moderate = 3-4, weak = 1-2.
- wordCount: the approximate number of description words on the topic.
- 2-4 missing topics that matter for the category.

${JSON_SHAPE_SENTENCE}
{"clusters": [{"topic": "...", "keywords": ["..."], "coverage": "strong|moderate|weak", "wordCount": 0, "suggestion": "..."}], "missingTopics": [{"topic": "...", "suggestedKeywords": ["..."], "reason": "..."}], "summary": "2 sentences"}`;
  return readTopicClusters(await generateJson(prompt, 8192, 'topics', 0.7));
}

export function readTopicClusters(value: unknown): TopicClusters {
  const reply = asRecord(value);
  return {
    clusters: asList(reply.clusters).filter(isRecord).map((c) => ({
      topic: asText(c.topic),
      keywords: asTextList(c.keywords),
      coverage: asText(c.coverage),
      wordCount: Math.round(asCount(c.wordCount) ?? 0),
      suggestion: asText(c.suggestion),
    })),
    missingTopics: asList(reply.missingTopics).filter(isRecord).map((t) => ({
      topic: asText(t.topic),
      suggestedKeywords: asTextList(t.suggestedKeywords),
      reason: asText(t.reason),
    })),
    summary: asText(reply.summary),
  };
}

// ---- search simulation ----

export const CONFIDENCES = ['high', 'medium', 'low'] as const;

export interface SearchSimulation {
  query: string;
  estimatedPosition: number;
  confidence: (typeof CONFIDENCES)[number];
  reasoning: string;
  /** `rank` is null when the answer gave no rank of 1 or more. */
  mockResults: Array<{ rank: number | null; appName: string; isYou: boolean; note: string }>;
  weaknesses: string[];
  quickFixes: string[];
}

export async function simulateSearch(query: string, appName: string, shortDescription: string, fullDescription: string, category: string): Promise<SearchSimulation> {
  const prompt = `You are a Google Play search ranking expert. Simulate where the app appears for the search query below.

Search query: ${quoted(query, 200)}
App name: ${quoted(appName)}
Short description: ${quoted(shortDescription, 80)}
Category: ${orNotSet(category)}
Full description (first 800 chars): ${quoted(fullDescription, 800)}

estimatedPosition: 1-50 (50 when the app is unlikely to appear). confidence: "high" (close title/keyword match), "medium" (partial), "low" (weak).
mockResults: 4-6 rows including the app at its estimated position and real well-known apps otherwise.
Be realistic and honest — don't inflate the position.

${JSON_SHAPE_SENTENCE}
{"query": ${quoted(query, 200)}, "estimatedPosition": 12, "confidence": "high|medium|low", "reasoning": "2-3 sentences", "mockResults": [{"rank": 12, "appName": ${quoted(appName)}, "isYou": true, "note": "..."}], "weaknesses": ["2-3"], "quickFixes": ["2-3"]}`;
  return readSearchSimulation(await generateJson(prompt, 8192, 'search-sim', 0.7), query);
}

function rankOf(value: unknown): number | null {
  const n = asCount(value);
  return n === undefined || n < 1 ? null : Math.round(n);
}

export function readSearchSimulation(value: unknown, query = ''): SearchSimulation {
  const reply = asRecord(value);
  const position = asNumber(reply.estimatedPosition);
  return {
    query: asText(reply.query) || query,
    estimatedPosition: position === undefined ? 50 : Math.min(50, Math.max(1, Math.round(position))),
    confidence: asEnum(reply.confidence, CONFIDENCES, 'medium'),
    reasoning: asText(reply.reasoning),
    mockResults: asList(reply.mockResults).filter(isRecord).map((r) => ({
      rank: rankOf(r.rank),
      appName: asText(r.appName),
      isYou: r.isYou === true,
      note: asText(r.note),
    })),
    weaknesses: asTextList(reply.weaknesses),
    quickFixes: asTextList(reply.quickFixes),
  };
}

// ---- seasonality ----

export const TRENDS = ['seasonal', 'evergreen', 'rising', 'declining'] as const;

export interface Seasonality {
  hints: Array<{ keyword: string; peakMonths: string; trend: (typeof TRENDS)[number]; badge: string }>;
  summary: string;
}

export async function analyzeSeasonality(appName: string, category: string, keywords: string[]): Promise<Seasonality> {
  const prompt = `You are a search trends analyst for Google Play.

App name: ${quoted(appName)}
Category: ${orNotSet(category)}
Keywords to analyze: ${keywordList(keywords)}

List only keywords with a notable pattern or that are clearly evergreen, at least the top 5-10.
peakMonths: an abbreviated month range such as "Nov-Jan", or "Year-round".
badge: a short emoji and label, such as "🔄 Year-round", "🚀 Rising", "📉 Declining".

${JSON_SHAPE_SENTENCE}
{"hints": [{"keyword": "...", "peakMonths": "Nov-Jan", "trend": "seasonal|evergreen|rising|declining", "badge": "🔄 Year-round"}], "summary": "1-2 sentences"}`;
  return readSeasonality(await generateJson(prompt, 8192, 'seasonality', 0.7));
}

export function readSeasonality(value: unknown): Seasonality {
  const reply = asRecord(value);
  return {
    hints: asList(reply.hints).filter(isRecord).map((h) => ({
      keyword: asText(h.keyword),
      peakMonths: asText(h.peakMonths),
      trend: asEnum(h.trend, TRENDS, 'evergreen'),
      badge: asText(h.badge),
    })),
    summary: asText(reply.summary),
  };
}

// ---- keyword gap ----

export const VOLUMES = ['high', 'medium', 'low'] as const;

export interface KeywordGap {
  yourKeywords: string[];
  competitorKeywords: string[];
  gaps: Array<{ keyword: string; volume: (typeof VOLUMES)[number]; difficulty: number | null; recommendation: string }>;
  overlap: string[];
  summary: string;
}

export interface GapCompetitor {
  appName: string;
  description: string;
}

export async function analyzeKeywordGap(appName: string, fullDescription: string, competitors: GapCompetitor[], icp: Icp): Promise<KeywordGap> {
  const blocks = competitors.slice(0, 5).map((c, i) => `Competitor ${i + 1} (${quoted(c.appName, 100)}):\n${quoted(c.description, 2000)}`);
  const prompt = `You are an ASO keyword gap analyst for Google Play.

COMPETITORS:
${blocks.join('\n\n')}
${icpBlock(icp)}
USER'S APP: ${quoted(appName)}
${quoted(fullDescription, 4000)}

STEPS:
1. The user's app's core purpose, from its features.
2. The keywords the user's app uses.
3. The keywords each competitor uses.
4. Gaps: keywords the competitors use and the user's app does not.
5. Overlap: keywords both use.
6. Per gap: search volume (high/medium/low) and difficulty 1-10 with 10 = easiest.

GOOD example (a habit tracker): gap "habit tracker with reminders", volume high, difficulty 6, "Add to the short description".
BAD example: gap "app", volume high, difficulty 10, "Use it". Problems: generic single word, no placement.

${JSON_SHAPE_SENTENCE}
{"yourKeywords": ["5-15"], "competitorKeywords": ["5-15"], "gaps": [{"keyword": "...", "volume": "high|medium|low", "difficulty": 6, "recommendation": "where to place the keyword"}], "overlap": ["..."], "summary": "2-3 sentences"}
Give at least 5 gaps and prefer phrases of 3+ words.`;
  const result = readKeywordGap(await generateJson(prompt, 8192, 'keyword-gap', 0.4));
  if (result.gaps.length < 3) throw new Error('Keyword gap analysis returned insufficient results. Try with more competitor data.');
  return result;
}

export function readKeywordGap(value: unknown): KeywordGap {
  const reply = asRecord(value);
  return {
    yourKeywords: asTextList(reply.yourKeywords),
    competitorKeywords: asTextList(reply.competitorKeywords),
    gaps: asList(reply.gaps).filter(isRecord).map((g) => {
      const difficulty = asNumber(g.difficulty);
      return {
        keyword: asText(g.keyword),
        volume: asEnum(g.volume, VOLUMES, 'low'),
        difficulty: difficulty === undefined ? null : Math.min(10, Math.max(1, difficulty)),
        recommendation: asText(g.recommendation),
      };
    }).filter((g) => g.keyword !== ''),
    overlap: asTextList(reply.overlap),
    summary: asText(reply.summary),
  };
}
