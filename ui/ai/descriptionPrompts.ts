// Prompts of the shared listing generators and the checks their replies go through. Everything
// here is pure; listingGenerators.ts wires it to the Gemini client.

import { formatPercent } from '../api/figures';
import { brandVoiceInstruction, categoryField, icpBlock, keywordList, quoted, type IdealCustomerProfile } from './promptBlocks';
import { repairJson } from './repairJson';
import { fitToLimit, hasMarkdown, headOf, stripMarkdown } from './listingText';

export const shortDescriptionLimit = 80;
export const fullDescriptionLimit = 4000;
/** Features texts longer than this are condensed before the main prompt. */
export const condenseThreshold = 2000;

export interface DescriptionResult {
  shortDescription: string;
  fullDescription: string;
  keywords: string[];
}

export interface DescriptionInputs {
  features: string;
  appName: string;
  website?: string | null;
  useEmoji: boolean;
  brandVoice?: string | null;
  icp?: Partial<IdealCustomerProfile> | null;
}

export const descriptionParseError = 'Failed to parse description response';

const nameStopWords = new Set([
  'the', 'app', 'and', 'for', 'kst', 'with', 'your', 'our', 'pro',
  'new', 'get', 'all', 'one', 'top', 'use', 'free', 'best',
]);

export function displayName(appName: string): string {
  return appName.trim() === '' ? 'the app' : appName;
}

/** The app's name as a prompt writes it: quoted like every text from outside the prompt. */
export const quotedName = (appName: string): string => (appName.trim() === '' ? 'the app' : quoted(appName));

/** The words of the app name worth repeating in the description. */
export function nameKeywords(appName: string): string[] {
  return appName
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, ' ')
    .split(/\s+/)
    .filter((word) => word.length > 2 && !nameStopWords.has(word));
}

function box(title: string): string {
  const inner = 62;
  const line = `  ${title}`;
  return [
    `╔${'═'.repeat(inner)}╗`,
    `║${line.padEnd(inner)}║`,
    `╚${'═'.repeat(inner)}╝`,
  ].join('\n');
}

const terminologyRule =
  'Use ONLY the terminology of the features text. If the features say "nicotine", write ' +
  '"nicotine" — never substitute "sobriety", "alcohol", "recovery" or "addiction" unless the ' +
  'features text itself uses those words.';

export function condensePrompt(appName: string, features: string): string {
  return [
    'You are a product analyst preparing the brief for a Google Play Store listing.',
    '',
    `App name: ${quotedName(appName)}`,
    '',
    'Feature list:',
    quoted(features),
    '',
    'Determine what this app does ONLY from the feature list above. Never infer it from the ' +
      'app name: names can be metaphorical or misleading.',
    '',
    'Write a concise plain-text bullet summary of 800-1200 characters covering:',
    '- the top 8-10 most marketable features',
    '- the unique value proposition',
    '- the target audience',
    '- the key emotional hooks',
    '- any trust signals (privacy, science, experts, community, awards)',
    '',
    terminologyRule,
    '',
    'Return the summary only: no JSON, no commentary, no introduction.',
  ].join('\n');
}

function emojiRules(useEmoji: boolean): string {
  if (!useEmoji) return 'EMOJI USAGE: NO — Do not include any emojis anywhere in the output.';
  return [
    'EMOJI USAGE: YES',
    '- Put exactly one emoji before each section header.',
    '- Start each bullet line with one emoji instead of a bullet character.',
    '- At most one emoji per line, never in the middle of a sentence.',
    '- Choose each emoji to match the feature it introduces.',
  ].join('\n');
}

function structureTemplate(appName: string, useEmoji: boolean): string {
  const header1 = useEmoji ? '🌙 FIRST SECTION HEADER IN CAPITALS' : 'FIRST SECTION HEADER IN CAPITALS';
  const header2 = useEmoji ? '🔒 SECOND SECTION HEADER IN CAPITALS' : 'SECOND SECTION HEADER IN CAPITALS';
  const bullet1 = useEmoji ? '✨ ' : '★ ';
  const bullet2 = useEmoji ? '🎯 ' : '✦ ';
  return [
    'STRUCTURE TEMPLATE:',
    '[Emotional opening paragraph: a pain-point question, then the promise of the app]',
    '',
    header1,
    `${bullet1}[Benefit-led feature bullet]`,
    `${bullet1}[Benefit-led feature bullet]`,
    `${bullet1}[Benefit-led feature bullet]`,
    '',
    header2,
    `${bullet2}[Benefit-led feature bullet]`,
    `${bullet2}[Benefit-led feature bullet]`,
    `${bullet2}[Benefit-led feature bullet]`,
    '',
    '[Social-proof paragraph: who uses it and what they say]',
    '',
    `[Emotional call-to-action paragraph that ties back to the opening and ends with ${quoted(`Download ${displayName(appName)} and [first action] today.`)}]`,
  ].join('\n');
}

/** The main prompt of `generateListingDescriptions`. */
export function descriptionPrompt(inputs: DescriptionInputs): string {
  const name = quotedName(inputs.appName);
  const keywords = nameKeywords(inputs.appName);
  const parts = [
    'You are writing a Google Play Store listing. This is CRITICAL context:',
    brandVoiceInstruction(inputs.brandVoice ?? '') + icpBlock(inputs.icp ?? null),
    box('#1 RULE: GOOGLE PLAY DOES NOT RENDER MARKDOWN'),
    'Google Play shows the listing as PLAIN TEXT. Any markdown appears as literal symbols.',
    'FORBIDDEN:',
    '- **bold** or __bold__',
    '- *italic* or _italic_',
    '- # headers of any level',
    '- [links](https://example.com)',
    '- `inline code`',
    '- "* " asterisk bullets',
    '- "- " dash bullets',
    'REQUIRED:',
    '- Section headers in CAPITAL LETTERS',
    '- "★", "✦" or "•" as bullet characters',
    '- A blank line between sections',
    '- Clean paragraphs of plain sentences',
    '- Either emojis before headers and bullets, or no emojis at all',
    '',
    emojiRules(inputs.useEmoji),
    '',
    box('#2 RULE: THE FEATURES TEXT DEFINES WHAT THIS APP DOES'),
    'Before writing anything, decide what the app does from the features text below. Never ' +
      'decide it from the app name: names can be metaphorical or misleading.',
    terminologyRule,
    '',
    `Now generate descriptions for ${quoted(displayName(inputs.appName))}.`,
    `App name: ${name}`,
    'Features:',
    quoted(inputs.features),
    `Keywords from app name: [${keywordList(keywords)}]`,
    '',
    'Return raw JSON only, without code fences:',
    '{',
    '  "shortDescription": "HARD LIMIT 60-80 characters including spaces; anything over 80 is rejected",',
    '  "fullDescription": "3000-3500 characters, plain text with Unicode formatting only",',
    '  "keywords": ["eight", "keywords", "for", "the", "listing", "in", "order", "of importance"]',
    '}',
    '',
    'EXAMPLES (for the example app Quorvelle):',
    'GOOD short description (77 characters):',
    '"Quorvelle: Fall asleep fast with 50+ soothing white noise sounds & sleep aids"',
    'Why: brand name and colon, benefit-led, carries keywords, a complete phrase.',
    'BAD short description:',
    '"The best app for sleeping better every night with lots of relaxing sounds you lo"',
    'Why: no brand, generic, cut mid-word at 80 characters.',
    'GOOD opening of a full description:',
    '"Lying awake at 2 AM again? Quorvelle wraps you in sound designed with sleep researchers, ' +
      'so you drift off in minutes instead of hours."',
    'Why: pain-point question, emotional language, authority signal, specific benefit.',
    'BAD opening of a full description:',
    '"**Quorvelle** is a *white noise* app. ## Features - sounds - timer"',
    'Why: markdown, dry tone, no benefits.',
    '',
    'YOU ARE SCORED ON:',
    'Short description (15 points): 60+ characters earn the points; aim for 70-78; hard ' +
      'maximum 80; a complete phrase; brand name, colon and benefit hook; at least 3 keywords ' +
      'shared with the full description.',
    'Full description (15 points): 2000+ characters earn 6; bullets and section breaks earn 4; ' +
      '1000+ characters of real content earn 5. Aim for 3000-3500 characters, minimum 2800; ' +
      'complete; 5-6 sections of 3-4 detailed bullets each.',
    'Keyword in title (10 points): use each app-name keyword 2-3 times in the full ' +
      'description; 3+ app-name words among its top-10 keywords.',
    'Keyword density (5 points): no word more than 3 times; the brand name at most twice; ' +
      '6-8 keywords used 2-3 times each; any word above 3% density is a severe penalty.',
    '',
    'CONVERSION PSYCHOLOGY (each category scored 0-100):',
    '- Benefit language: 80+ — say what the user gains, not what the app has.',
    '- Emotional triggers: 70+ — relief, confidence, calm, pride, belonging.',
    '- Authority signals: 70+ — 4-6 trust phrases spread over the sections ("designed with ' +
      'experts", "science-backed", "privacy-first").',
    '- Social proof: 70+ — 4+ phrases such as "loved by thousands", "join a growing ' +
      'community", "rated highly by users who".',
    '- Urgency: 70+ — 3+ phrases in the opening and the closing ("start tonight", "today", ' +
      '"in minutes").',
    '- Value proposition: 85+ — the first 2-3 sentences say what sets this app apart.',
    `- Call to action: 80+ — tie back to the opening, add a time reference, and close with the imperative ${quoted(`Download ${displayName(inputs.appName)} and [first action] today.`)}`,
    '',
    structureTemplate(inputs.appName, inputs.useEmoji),
    '',
    'HARD RULES:',
    '- ZERO markdown.',
    '- The short description is 60-80 characters and a complete phrase.',
    '- The full description is complete: it wraps up with a proper call to action near 3500 ' +
      'characters and never stops mid-sentence.',
    '- No keyword more than 3 times.',
    '- Warm, energetic, aspirational tone.',
  ];
  if (inputs.website) {
    parts.push(
      `- The full description ends with a line break and ${quoted(`Learn more at ${inputs.website}`)}; ` +
        'this line counts within the 3500-character limit.',
    );
  }
  return parts.join('\n');
}

export function expansionPrompt(previous: string, features: string, useEmoji: boolean): string {
  return [
    'The Google Play full description below is too short or ends unfinished:',
    '---',
    quoted(previous),
    '---',
    `It is ${previous.length} characters long. It must be 3000-3500 characters.`,
    '',
    'The features of the app (the ONLY terminology you may use):',
    quoted(headOf(features, 1500)),
    '',
    'Rewrite and expand it:',
    '- Two sentences per bullet.',
    '- Add one more section of 3-4 bullets.',
    '- A longer emotional opening.',
    '- A fuller social-proof paragraph.',
    '- A complete closing of 3-4 sentences.',
    '',
    'Rules:',
    '- Return the description text only: no JSON, no markdown.',
    '- Section headers in CAPITALS; bullets start with "★" or an emoji.',
    '- 3000-3500 characters, ending with a complete sentence.',
    '- Stay true to the features above.',
    useEmoji
      ? '- Use one emoji before each header and bullet line.'
      : '- Do not include any emojis.',
  ].join('\n');
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The description object of a model reply; repaired, and cut to its outermost braces if need be. */
export function parseDescriptionReply(reply: string): Record<string, unknown> {
  const repaired = repairJson(reply);
  let parsed: unknown;
  try {
    parsed = JSON.parse(repaired);
  } catch {
    const start = repaired.indexOf('{');
    const end = repaired.lastIndexOf('}');
    if (start < 0 || end <= start) throw new Error(descriptionParseError);
    parsed = JSON.parse(repairJson(repaired.slice(start, end + 1)));
  }
  if (!isRecord(parsed)) throw new Error(descriptionParseError);
  return parsed;
}

const shortSeparators = ['. ', ' — ', ' - ', ', ', ' | ', ': '];

/** A generated short description over 80 characters, cut back to a phrase boundary. */
export function cutShortDescription(text: string): string {
  if (text.length <= shortDescriptionLimit) return text;
  const head = headOf(text, shortDescriptionLimit);
  const cutAt = Math.max(...shortSeparators.map((sep) => head.lastIndexOf(sep)));
  if (cutAt > 30) {
    return head
      .slice(0, cutAt + 1)
      .trimEnd()
      .replace(/[,\-—–|:]\s*$/, '')
      .trimEnd();
  }
  const blank = head.lastIndexOf(' ');
  return (blank > 30 ? head.slice(0, blank) : head).trimEnd();
}

/** The expansion answer cut to the limit and back to its last line. */
function cutExpansion(text: string): string {
  if (text.length <= fullDescriptionLimit) return text;
  const head = headOf(text, fullDescriptionLimit);
  const lastLine = head.lastIndexOf('\n');
  return (lastLine > 0 ? head.slice(0, lastLine) : head).trim();
}

/** The parsed reply as a description result, markdown stripped and cut to the store's limits. */
export function cleanDescriptionResult(parsed: Record<string, unknown>): DescriptionResult {
  let full = typeof parsed.fullDescription === 'string' ? parsed.fullDescription : '';
  let short = typeof parsed.shortDescription === 'string' ? parsed.shortDescription : '';
  if (full) full = fitToLimit(stripMarkdown(full), fullDescriptionLimit);
  if (short) short = cutShortDescription(stripMarkdown(short));
  const keywords = Array.isArray(parsed.keywords)
    ? parsed.keywords.filter((k): k is string => typeof k === 'string')
    : [];
  return { shortDescription: short, fullDescription: full, keywords };
}

export interface TopicCheck {
  ok: boolean;
  terms: string[];
  found: string[];
}

/** Whether the description stays on the subject of the features text. */
export function checkTopic(description: string, features: string): TopicCheck {
  if (description.length < 500) return { ok: false, terms: [], found: [] };
  const counts = new Map<string, number>();
  for (const word of features.toLowerCase().split(/\s+/)) {
    if (word.length > 3) counts.set(word, (counts.get(word) ?? 0) + 1);
  }
  const terms = [...counts].filter(([, n]) => n >= 2).map(([word]) => word).slice(0, 10);
  if (terms.length === 0) return { ok: true, terms, found: [] };
  const lower = description.toLowerCase();
  const found = terms.filter((term) => lower.includes(term));
  return { ok: found.length / terms.length >= 0.3, terms, found };
}

export function topicDriftWarning(check: TopicCheck): string {
  const percent = Math.round((check.found.length / check.terms.length) * 100);
  return (
    `[Kestrava] Topic drift detected: only ${check.found.length}/${check.terms.length} domain ` +
    `terms found (${formatPercent(percent)}). Terms: [${check.terms.join(', ')}], matched: [${check.found.join(', ')}]`
  );
}

export function markdownOk(description: string): boolean {
  return !hasMarkdown(description);
}

/** Whether a full description is too short or visibly unfinished. */
export function needsExpansion(full: string): boolean {
  const n = full.length;
  if (n < 2500) return true;
  return !/[.!?")\]]$/.test(full.trim()) && n < 3200;
}

/** The expansion answer, when it improves on a description of `previousLength`; else null. */
export function acceptExpansion(answer: string, previousLength: number): string | null {
  const text = stripMarkdown(answer.trim());
  if (text.length <= previousLength || text.length < 2000) return null;
  return cutExpansion(text);
}

// ---------------------------------------------------------------------------------------------
// Play tags

export interface PlayTag {
  tag: string;
  reason: string;
  relevance: string;
}

export interface TagResult {
  tags: PlayTag[];
  consoleUrl: string;
}

export const playConsoleDevelopersUrl = 'https://play.google.com/console/developers';

export function tagPrompt(
  appName: string,
  category: string,
  shortDescription: string,
  fullDescription: string,
): string {
  return [
    'You are a Google Play Store optimisation expert. Recommend the best Google Play tags for ' +
      'this app.',
    'Tags are chosen by the developer in the Play Console (they cannot be set through the API) ' +
      'and help Google Play categorise the app and show it in the right places.',
    '',
    `App: ${quoted(appName)}`,
    `Category: ${categoryField(category)}`,
    `Short description: ${quoted(shortDescription)}`,
    `Description excerpt: ${quoted(headOf(fullDescription, 1000))}`,
    '',
    'Step 1: Identify the core purpose of the app from its description.',
    'Step 2: Recommend 8-12 tags that Google Play would recognise for that purpose.',
    '',
    'Example for a sleep sounds app:',
    '{"tags": [',
    '  {"tag": "Sleep", "reason": "Core purpose: falling asleep faster", "relevance": "high"},',
    '  {"tag": "Relaxation", "reason": "Calming sounds reduce stress before bed", "relevance": "high"},',
    '  {"tag": "White noise", "reason": "Main sound type offered", "relevance": "high"},',
    '  {"tag": "Meditation", "reason": "Guided wind-down sessions", "relevance": "medium"},',
    '  {"tag": "Health & wellness", "reason": "Broader wellbeing benefit", "relevance": "medium"}',
    ']}',
    '',
    'Return JSON only:',
    '{"tags": [{"tag": "...", "reason": "...", "relevance": "high" or "medium"}]}',
    '',
    'Rules:',
    '- 8-12 tags.',
    '- Real Google Play tag categories, not made-up phrases.',
    '- "high" = directly matches the core features; "medium" = tangentially relevant.',
    '- Order by relevance, high first.',
    '- Match the actual purpose from the description, not the app name.',
  ].join('\n');
}

export function readTagReply(reply: unknown): TagResult {
  const tags = isRecord(reply) ? reply.tags : undefined;
  if (!Array.isArray(tags)) return { tags: [], consoleUrl: '' };
  const kept: PlayTag[] = [];
  for (const entry of tags) {
    if (!isRecord(entry)) continue;
    const { tag, reason, relevance } = entry;
    if (typeof tag !== 'string' || tag === '' || typeof reason !== 'string' || reason === '') continue;
    kept.push({ tag, reason, relevance: typeof relevance === 'string' ? relevance : '' });
  }
  return { tags: kept, consoleUrl: playConsoleDevelopersUrl };
}
