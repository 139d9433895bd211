// The screenshot copy audit and the headline and subtitle suggestions: prompt building, the Gemini
// calls and the corrections of their replies. Replies are read field by field; nothing of a reply
// reaches a slide except through the panel's Apply buttons.
import { figureText, formatWhole } from '../api/figures';
import { generateJson } from '../ai/gemini';
import { headOf } from '../ai/listingText';
import { brandVoiceInstruction, categoryField, icpBlock, keywordList, quoted, type IdealCustomerProfile } from '../ai/promptBlocks';
import { defaultSubtitles } from './templates';

const placeholderPattern = /^(your headline|add a compelling subtitle|screen \d+)$/i;

export function isPlaceholderHeadline(text: string): boolean {
  return placeholderPattern.test(text);
}

export function isDefaultSubtitle(text: string): boolean {
  return defaultSubtitles.has(text);
}

/** The 15 most frequent words of more than two letters, ties in order of first appearance. */
export function topKeywords(description: string, limit = 15): string[] {
  // A Map, so words such as "constructor" count like any other.
  const counts = new Map<string, number>();
  for (const word of description.toLowerCase().replace(/[^a-z0-9\s]/g, ' ').split(/\s+/)) {
    if (word.length > 2) counts.set(word, (counts.get(word) ?? 0) + 1);
  }
  return [...counts.entries()]
    .map(([word, count], order) => ({ word, count, order }))
    .sort((a, b) => b.count - a.count || a.order - b.order)
    .slice(0, limit)
    .map((e) => e.word);
}

export interface ScreenshotScore {
  headline: string;
  hasKeyword: boolean;
  hasValueProp: boolean;
  hasEmotionalHook: boolean;
  score: number;
  suggestion: string;
}

export interface SubtitleScore {
  subtitle: string;
  reinforcesHeadline: boolean;
  hasValueProp: boolean;
  hasCallToAction: boolean;
  score: number;
  suggestion: string;
}

export interface ScreenshotAudit {
  screenshots: ScreenshotScore[];
  subtitles?: SubtitleScore[];
  overallScore: number;
  summary: string;
  topSuggestions: string[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const flag = (v: unknown): boolean => v === true;
const rawScore = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const clampScore = (n: number): number => Math.max(0, Math.min(100, Math.round(n)));

/** The reply with its overall score checked against its own scores, every score in 0..100. */
export function correctAudit(reply: unknown): ScreenshotAudit {
  const source = isRecord(reply) ? reply : {};
  const shots = Array.isArray(source.screenshots) ? source.screenshots.map((e) => (isRecord(e) ? e : {})) : [];
  const subs = Array.isArray(source.subtitles) ? source.subtitles.map((e) => (isRecord(e) ? e : {})) : null;
  const all = [...shots, ...(subs ?? [])].map((e) => rawScore(e.score));
  const g = all.length > 0 ? Math.round(all.reduce((a, b) => a + b, 0) / all.length) : 0;
  let overall = typeof source.overallScore === 'number' && Number.isFinite(source.overallScore) ? source.overallScore : null;
  if (shots.length > 0) {
    if (overall === null) {
      console.warn(`[Kestrava] Screenshot overallScore missing — using avg ${g}`);
      overall = g;
    } else if (Math.abs(g - overall) > 10) {
      console.warn(`[Kestrava] Screenshot overallScore ${overall} doesn't match avg ${g} — correcting`);
      overall = g;
    }
  }
  const audit: ScreenshotAudit = {
    screenshots: shots.map((e) => ({
      headline: text(e.headline),
      hasKeyword: flag(e.hasKeyword),
      hasValueProp: flag(e.hasValueProp),
      hasEmotionalHook: flag(e.hasEmotionalHook),
      score: clampScore(rawScore(e.score)),
      suggestion: text(e.suggestion),
    })),
    overallScore: clampScore(overall ?? 0),
    summary: text(source.summary),
    topSuggestions: Array.isArray(source.topSuggestions) ? source.topSuggestions.map(toText).filter((t) => t !== '') : [],
  };
  if (subs) {
    audit.subtitles = subs.map((e) => ({
      subtitle: text(e.subtitle),
      reinforcesHeadline: flag(e.reinforcesHeadline),
      hasValueProp: flag(e.hasValueProp),
      hasCallToAction: flag(e.hasCallToAction),
      score: clampScore(rawScore(e.score)),
      suggestion: text(e.suggestion),
    }));
  }
  return audit;
}

function toText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return figureText(value, 'count');
  if (typeof value === 'boolean') return String(value);
  return '';
}

/** The description as one quoted line: a block fenced by quote marks would end at a quote inside it. */
function quoteDescription(description: string): string {
  return quoted(headOf(description, 2000));
}

export function auditPrompt(
  appName: string,
  category: string,
  headlines: string[],
  keywords: string[],
  subtitles: string[] | null,
  fullDescription: string,
): string {
  const withSubs = subtitles !== null;
  const lines: string[] = [
    'You are a mobile app marketing expert who specializes in Play Store screenshot optimization.',
    `Analyze these screenshot headlines${withSubs ? ' and subtitles' : ''} for keyword presence, value-proposition clarity and emotional hooks.`,
    '',
    `App: ${quoted(appName)}`,
    `Category: ${categoryField(category)}`,
  ];
  if (fullDescription) {
    lines.push(
      '',
      'IMPORTANT — WHAT THIS APP ACTUALLY DOES (base your analysis on this, NOT the app name):',
      quoteDescription(fullDescription),
    );
  }
  lines.push('', `App's top keywords: ${keywordList(keywords)}`, '', 'Screenshot slots to analyze:');
  headlines.forEach((h, i) => {
    const sub = withSubs && subtitles[i] ? ` | Subtitle: ${quoted(subtitles[i])}` : '';
    lines.push(`${i + 1}. Headline: ${quoted(h)}${sub}`);
  });
  const shape: Record<string, unknown> = {
    screenshots: [
      { headline: 'the headline', hasKeyword: true, hasValueProp: true, hasEmotionalHook: false, score: 72, suggestion: 'a specific rewrite' },
    ],
  };
  if (withSubs) {
    shape.subtitles = [
      { subtitle: 'the subtitle', reinforcesHeadline: true, hasValueProp: true, hasCallToAction: false, score: 65, suggestion: 'a specific rewrite' },
    ];
  }
  shape.overallScore = 70;
  shape.summary = 'Two-sentence assessment of the whole set.';
  shape.topSuggestions = ['suggestion 1', 'suggestion 2', 'suggestion 3'];
  lines.push(
    '',
    'Return EXACTLY this JSON format (no markdown, no backticks, just raw JSON):',
    JSON.stringify(shape, null, 2),
    '',
    'Rules:',
    '- Judge each headline on keyword presence (from the top keywords above), a clear value proposition and an emotional hook; score it from 0 to 100 from all three.',
  );
  if (withSubs) {
    lines.push(
      '- Judge each subtitle on reinforcing its headline, its value proposition and its call to action; one entry per subtitle, in headline order.',
      '- Judge each headline and subtitle as a pair: the subtitle should complement the headline, not repeat it. Subtitle score from 0 to 100.',
    );
  }
  lines.push(
    `- overallScore is the average of all headline${withSubs ? ' and subtitle' : ''} scores.`,
    `- Give a specific rewrite for every headline${withSubs ? ' and every subtitle' : ''}.`,
    '- Give exactly three strategic topSuggestions for the whole set.',
    '- The first screenshot matters most: most users never swipe past it.',
    '- The headlines should read as a narrative sequence from slot to slot.',
    '- Be specific and actionable: for example, name the exact keyword to add.',
  );
  return lines.join('\n');
}

export async function analyzeScreenshotCopy(
  appName: string,
  category: string,
  headlines: string[],
  keywords: string[],
  subtitles: string[] | null,
  fullDescription: string,
): Promise<ScreenshotAudit> {
  const reply = await generateJson<unknown>(
    auditPrompt(appName, category, headlines, keywords, subtitles, fullDescription),
    8192,
    'screenshot-intel',
    0.7,
  );
  return correctAudit(reply);
}

const bannedWords = '"sobriety", "sober", "recovery", "rehab", "detox" or "addiction"';

function descriptionSection(kind: 'headlines' | 'subtitles', appName: string, shortDescription: string, fullDescription: string, category: string): string[] {
  const lines = ['CRITICAL INSTRUCTION — READ THE APP DESCRIPTION FIRST:', `App: ${quoted(appName)}`];
  if (fullDescription) {
    lines.push(
      "Here is the app's FULL DESCRIPTION — this is the authoritative source of what the app does:",
      quoteDescription(fullDescription),
      'Step 1: Name the primary purpose of the app in one sentence, from the description.',
      `Step 2: Generate ${kind} that match ONLY that purpose. Do not use the words ${bannedWords} unless the description contains them.`,
    );
  } else {
    lines.push(`Short description: ${quoted(shortDescription)}`);
  }
  if (category) lines.push(`Category: ${categoryField(category)}`);
  lines.push(
    '',
    'The app name may be misleading. ONLY the description above tells you what this app does.',
    `Every one of the ${kind} must be about the description's subject: if it describes quitting nicotine, write about quitting nicotine; if it describes rest at night, write about rest at night.`,
  );
  return lines;
}

export interface SuggestionContext {
  appName: string;
  category: string;
  shortDescription: string;
  fullDescription: string;
  brandVoice: string;
  profile: Partial<IdealCustomerProfile> | null;
}

export function headlinePrompt(ctx: SuggestionContext, headlines: string[]): string {
  const n = headlines.length;
  return [
    `Generate ${formatWhole(n)} screenshot headlines for this Google Play Store app.`,
    brandVoiceInstruction(ctx.brandVoice),
    icpBlock(ctx.profile),
    ...descriptionSection('headlines', ctx.appName, ctx.shortDescription, ctx.fullDescription, ctx.category),
    '',
    'Current headlines (improve or replace these):',
    ...headlines.map((h, i) => (h ? `${i + 1}. ${quoted(h)}` : `${i + 1}. (empty — needs a new headline)`)),
    '',
    'GOOD example (an app that helps people quit nicotine):',
    '1. "Break Free From Nicotine" 2. "Track Every Craving Beaten" 3. "See Money You Saved" 4. "Daily Wins Keep You Going"',
    '5. "Join 50,000 Quitters" 6. "Rated 4.8 By Ex-Smokers" 7. "Science-Backed, Not Willpower" 8. "Start Your Quit Today"',
    'Why it works: 3 to 5 words each; a sequential story from the hook through the features and social proof to a call to action; benefit-led; specific to the app.',
    '',
    'BAD example:',
    '1. "Welcome" 2. "Great Features" 3. "Easy To Use" 4. "Powerful Tools" 5. "Best App" 6. "Amazing Design" 7. "Try It" 8. "Download Now"',
    'Why it fails: generic, no benefits, no features, no story.',
    '',
    'Return EXACTLY this JSON (no markdown, no backticks):',
    '{"suggestions": ["headline 1", "headline 2", "..."]}',
    '',
    'Rules:',
    `- Exactly ${formatWhole(n)} headlines, one per slot, in slot order.`,
    '- 3 to 6 words each at most.',
    '- Benefits before features.',
    '- Tell a story across the slots: slot 1 the strongest emotional hook; slots 2 to 4 key features framed as benefits; slots 5 and 6 social proof or trust; slot 7 what makes the app different; slot 8 a clear call to action.',
    '- Use the language of what the app actually does.',
    '- Write brand-new headlines for empty slots.',
  ].join('\n');
}

export function subtitlePrompt(ctx: SuggestionContext, headlines: string[], subtitles: string[]): string {
  const n = headlines.length;
  return [
    `Generate ${formatWhole(n)} screenshot subtitles for this Google Play Store app. Subtitles appear below headlines on each screenshot.`,
    brandVoiceInstruction(ctx.brandVoice),
    icpBlock(ctx.profile),
    ...descriptionSection('subtitles', ctx.appName, ctx.shortDescription, ctx.fullDescription, ctx.category),
    '',
    'Current slots:',
    ...headlines.map(
      (h, i) => `${i + 1}. Headline: ${h ? quoted(h) : '(empty)'} | Subtitle: ${subtitles[i] ? quoted(subtitles[i]) : '(empty)'}`,
    ),
    '',
    'GOOD examples (an app that improves the user\'s nights):',
    'Headline: "Fall Asleep Faster" | Subtitle: "Calming soundscapes tuned to your breathing"',
    'Headline: "Wake Up Refreshed" | Subtitle: "Smart alarm rings in your lightest sleep phase"',
    'Why they work: each adds a specific detail in 5 to 8 words.',
    '',
    'BAD examples:',
    'Headline: "Fall Asleep Faster" | Subtitle: "Fall asleep faster every night"',
    'Headline: "Wake Up Refreshed" | Subtitle: "Try it now"',
    'Why they fail: the first repeats its headline, the second is a generic call to action.',
    '',
    'Return EXACTLY this JSON (no markdown, no backticks):',
    '{"suggestions": ["subtitle 1", "subtitle 2", "..."]}',
    '',
    'Rules:',
    `- Exactly ${formatWhole(n)} subtitles, one per slot, in slot order.`,
    '- 4 to 8 words each.',
    '- Each adds information its headline lacks and never repeats a word of its headline.',
    '- Specific benefit details; conversational and benefit-focused.',
    '- No generic phrases such as "Learn more" or "Try it now".',
    '- Each answers "How?" or "Why should I care?".',
  ].join('\n');
}

function cutWords(text: string, over: number, keep: number): string {
  const words = text.split(/\s+/).filter((w) => w !== '');
  return words.length > over ? words.slice(0, keep).join(' ') : text;
}

/** One suggestion per slot: a short answer is padded with `filler`, a long one cut, and every text cut to length. */
function fitSuggestions(list: string[], n: number, filler: string, over: number, keep: number): string[] {
  const padded = [...list];
  while (padded.length < n) padded.push(filler);
  return padded.slice(0, n).map((text) => cutWords(text, over, keep));
}

async function suggest(
  prompt: string,
  label: string,
  kind: 'Headlines' | 'Subtitles',
  sent: string[],
  shape: (list: string[]) => string[],
): Promise<string[]> {
  const first = await generateJson<unknown>(prompt, 8192, label, 0.85);
  if (isRecord(first) && Array.isArray(first.suggestions)) return shape(first.suggestions.map(toText));
  console.warn(`[Kestrava] ${kind} missing suggestions array — retrying`);
  const retry = await generateJson<unknown>(prompt, 8192, `${label}-retry`, 0.8);
  if (isRecord(retry) && Array.isArray(retry.suggestions)) return retry.suggestions.map(toText);
  return [...sent];
}

export function suggestScreenshotHeadlines(
  appName: string,
  category: string,
  shortDescription: string,
  headlines: string[],
  fullDescription: string,
  brandVoice: string,
  profile: Partial<IdealCustomerProfile> | null,
): Promise<string[]> {
  const ctx = { appName, category, shortDescription, fullDescription, brandVoice, profile };
  const n = headlines.length;
  return suggest(headlinePrompt(ctx, headlines), 'headline-suggest', 'Headlines', headlines, (list) =>
    fitSuggestions(list, n, `Discover ${appName}`, 8, 6),
  );
}

export function suggestScreenshotSubtitles(
  appName: string,
  category: string,
  shortDescription: string,
  headlines: string[],
  subtitles: string[],
  fullDescription: string,
  brandVoice: string,
  profile: Partial<IdealCustomerProfile> | null,
): Promise<string[]> {
  const ctx = { appName, category, shortDescription, fullDescription, brandVoice, profile };
  const n = headlines.length;
  return suggest(subtitlePrompt(ctx, headlines, subtitles), 'subtitle-suggest', 'Subtitles', subtitles, (list) =>
    fitSuggestions(list, n, '', 12, 8),
  );
}
