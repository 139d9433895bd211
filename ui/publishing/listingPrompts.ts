// Prompts of the Descriptions tab (customer profile, competitor descriptions, three variants)
// and the checks their replies go through. Pure; listingAi.ts sends them.

import { customerProfileLists, readCustomerProfile } from '../ai/customerProfile';
import { brandVoiceInstruction, categoryField, icpBlock, quoted, type IdealCustomerProfile } from '../ai/promptBlocks';
import { fitToLimit, headOf, stripMarkdown } from '../ai/listingText';
import { displayName, quotedName, type DescriptionInputs } from '../ai/descriptionPrompts';
import { listingLimits } from './listingDraft';

/** The profile as extracted and cached under `icp`. */
export interface CachedIdealCustomerProfile extends IdealCustomerProfile {
  extractedAt: string;
}

export interface CompetitorAnalysis {
  commonThemes: string[];
  gaps: string[];
  differentiators: string[];
  positioningStatement: string;
}

export interface CompetitorDescription {
  appName: string;
  description: string;
}

export interface DescriptionVariant {
  angle: string;
  label: string;
  shortDescription: string;
  fullDescription: string;
  keywords: string[];
}

export const invalidPersonaError = 'ICP extraction returned invalid persona';
export const notEnoughVariantsError =
  'Failed to generate description variants — not enough variants returned';
export const noCompetitorDescriptionsError =
  'No competitor descriptions available. Run competitor discovery in Analytics first, then come back.';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

// ---------------------------------------------------------------------------------------------
// Ideal customer profile

export function icpPrompt(features: string, category: string, appName: string): string {
  return [
    'You are a mobile app product strategist. Extract the Ideal Customer Profile (ICP) for this app.',
    '',
    'STEP 1: Determine what this app does ONLY from the features below, NOT from the app name.',
    `App name: ${quotedName(appName)}`,
    `Category: ${categoryField(category, 'Not specified')}`,
    'Features/context:',
    quoted(headOf(features, 2000)),
    '',
    'STEP 2: Who would actually search for and download this app? Be specific, not generic.',
    '',
    'Example output for a nicotine-cessation app:',
    '{',
    '  "persona": "A 28-40 year-old vaper who has tried to quit twice and wants to stop without feeling judged",',
    '  "demographics": ["Ages 28-40", "Daily vaper for 3+ years", "Works full time", "Smartphone-first"],',
    '  "painPoints": ["Cravings hit hardest after meals", "Feels ashamed after relapsing", "Spends too much on pods", "Friends still vape"],',
    '  "motivations": ["Breathe easier on runs", "Save money for a trip", "Be a role model for their kids", "Prove they can do it"],',
    '  "searchBehavior": ["quit vaping", "nicotine craving help", "stop vaping app", "vape free tracker", "quit nicotine"],',
    '  "decisionFactors": ["Private and judgement-free", "Shows money saved", "Works offline", "Free to start"]',
    '}',
    '',
    'Rules:',
    "- Specific to this app's niche, not generic traits that fit any app.",
    '- painPoints are emotional or practical frustrations, not features.',
    '- searchBehavior are realistic Play Store search queries of 2-5 words each.',
    '- decisionFactors say what convinces this person to download.',
    '',
    'Return raw JSON only, without markdown:',
    '{"persona": "one sentence", "demographics": [4 texts], "painPoints": [4 texts], ' +
      '"motivations": [4 texts], "searchBehavior": [5 texts], "decisionFactors": [4 texts]}',
  ].join('\n');
}

function trimmedList(entries: readonly string[]): string[] {
  return entries
    .map((entry) => entry.trim())
    .filter((entry) => entry.length > 2)
    .slice(0, 8);
}

export function readIcpReply(reply: unknown, now: Date = new Date()): CachedIdealCustomerProfile {
  const persona = isRecord(reply) ? reply.persona : undefined;
  if (typeof persona !== 'string' || persona.trim() === '') throw new Error(invalidPersonaError);
  const profile = readCustomerProfile(reply)!;
  const read = { persona: persona.trim() } as CachedIdealCustomerProfile;
  for (const key of customerProfileLists) read[key] = trimmedList(profile[key]);
  read.extractedAt = now.toISOString();
  return read;
}

/** A cached profile, or null when the entry is not one (an older or foreign shape). */
export function readCachedIcp(value: unknown): CachedIdealCustomerProfile | null {
  const profile = readCustomerProfile(value);
  if (profile === null) return null;
  const extractedAt = (value as Record<string, unknown>).extractedAt;
  return { ...profile, extractedAt: typeof extractedAt === 'string' ? extractedAt : '' };
}

// ---------------------------------------------------------------------------------------------
// Competitor descriptions

/** The competitors worth analysing from the cached `competitors` list of the Analytics page. */
export function usableCompetitors(cached: unknown): CompetitorDescription[] {
  if (!Array.isArray(cached)) return [];
  const usable: CompetitorDescription[] = [];
  for (const entry of cached) {
    if (!isRecord(entry) || entry.fetchError) continue;
    if (typeof entry.description !== 'string' || entry.description.length <= 50) continue;
    usable.push({ appName: typeof entry.appName === 'string' ? entry.appName : '', description: entry.description });
  }
  return usable;
}

export function competitorPrompt(
  competitors: readonly CompetitorDescription[],
  features: string,
  appName: string,
): string {
  const name = displayName(appName);
  const blocks = competitors
    .filter((c) => c.description.length > 50)
    .slice(0, 3)
    .map((c, i) => `COMPETITOR ${i + 1}: ${quoted(c.appName)}\n${quoted(headOf(c.description, 600))}`)
    .join('\n\n');
  return [
    'You are a competitive intelligence analyst for mobile apps. Analyze these competitor ' +
      'descriptions to find differentiation opportunities.',
    '',
    `YOUR APP: ${quoted(name)}`,
    'Your features:',
    quoted(headOf(features, 1000)),
    '',
    'COMPETITOR DESCRIPTIONS:',
    blocks,
    '',
    'Return exactly this JSON:',
    '{',
    '  "commonThemes": ["3 things ALL competitors emphasise"],',
    '  "gaps": ["3 things your app offers that NONE of the competitors mention"],',
    '  "differentiators": ["3 writing angles for your own description"],',
    `  "positioningStatement": ${quoted(`Unlike [competitors], ${name} [unique value] for [specific audience]`)}`,
    '}',
    'The positioning statement is one clear "unlike X, we do Y" sentence.',
    'Return raw JSON only, no markdown.',
  ].join('\n');
}

export function readCompetitorReply(reply: unknown): CompetitorAnalysis {
  const source = isRecord(reply) ? reply : {};
  return {
    commonThemes: texts(source.commonThemes),
    gaps: texts(source.gaps),
    differentiators: texts(source.differentiators),
    positioningStatement: typeof source.positioningStatement === 'string' ? source.positioningStatement : '',
  };
}

/**
 * The features text with the competitor insights the generators should use. The insights are
 * the model's own words coming back; like the features, they reach a prompt only inside the one
 * quoted value every generator makes of this text.
 */
export function featuresContext(
  features: string,
  analysis: CompetitorAnalysis | null,
  useAnalysis: boolean,
): string {
  if (!useAnalysis || !analysis) return features;
  const lines = ['', '', '--- COMPETITIVE DIFFERENTIATION (use these insights to stand out) ---'];
  if (analysis.positioningStatement) lines.push(`Positioning: ${analysis.positioningStatement}`);
  if (analysis.gaps.length > 0) {
    lines.push(`Gaps competitors miss (EMPHASIZE THESE): ${analysis.gaps.join('; ')}`);
  }
  if (analysis.differentiators.length > 0) {
    lines.push(`Differentiation angles: ${analysis.differentiators.join('; ')}`);
  }
  if (analysis.commonThemes.length > 0) {
    lines.push(
      `Common competitor themes (cover these but don't lead with them): ${analysis.commonThemes.join('; ')}`,
    );
  }
  return features + lines.join('\n');
}

// ---------------------------------------------------------------------------------------------
// Three variants

/** The variants take the same inputs as the shared description generator. */
export type VariantInputs = DescriptionInputs;

export const variantsCondenseThreshold = 2000;

export function variantsCondensePrompt(appName: string, features: string): string {
  return [
    'Summarize the top 8-10 most marketable features of this app as concise bullets, ' +
      '800-1200 characters in total.',
    "Use the feature list's exact terminology. Do not infer anything from the app name.",
    '',
    `App: ${quotedName(appName)}`,
    'Features:',
    quoted(features),
  ].join('\n');
}

export function variantsPrompt(inputs: VariantInputs): string {
  const name = displayName(inputs.appName);
  const emojiRule = inputs.useEmoji
    ? 'Use emojis before section headers and bullet lines.'
    : 'Do NOT include any emojis.';
  const learnMore = inputs.website
    ? `Each fullDescription must end with a line break and then ${quoted(`Learn more at ${inputs.website}`)}.`
    : '';
  const rules = [
    'RULES FOR ALL THREE:',
    '- NO markdown at all: no "**", no "*", no "#", no "-" bullets.',
    '- Section headers in CAPITALS; bullets only "★" or an emoji.',
    '- shortDescription: 60-80 characters, with the brand name, a colon and a benefit hook.',
    '- fullDescription: 2800-3500 characters, complete, ending with a call to action.',
    `- ${emojiRule}`,
    '- Each variant distinctly different in tone and structure.',
  ];
  if (learnMore) rules.push(`- ${learnMore}`);
  return [
    `You are a world-class Google Play Store copywriter. Write 3 different description variants for ${quoted(name)}, each taking a distinct persuasion angle.`,
    brandVoiceInstruction(inputs.brandVoice ?? '') + icpBlock(inputs.icp ?? null),
    'App features/context:',
    quoted(inputs.features),
    '',
    'CRITICAL: Determine what this app does from the features above. Do NOT guess from the app name.',
    '',
    'THE THREE ANGLES:',
    '1. FEATURE-LED: lead with specific capabilities, functionality, specs and concrete ' +
      'features. Best for technical or utility apps.',
    '2. EMOTION-LED: lead with the emotional transformation: the user\'s pain point, the ' +
      'before and after, how the app makes them feel. Best for health, lifestyle and personal apps.',
    '3. AUTHORITY-LED: lead with credibility and trust signals: science-backed methods, ' +
      'expert design, community size, professional-grade quality. Best for competitive markets.',
    '',
    ...rules,
    '',
    'Return exactly this JSON, without code fences:',
    '{"variants": [',
    '  {"angle": "feature-led", "label": "Features First", "shortDescription": "60-80 chars", ' +
      '"fullDescription": "2800-3500 chars, plain text", "keywords": ["5 keywords"]},',
    '  {"angle": "emotion-led", "label": "Emotional Appeal", "shortDescription": "...", ' +
      '"fullDescription": "...", "keywords": ["..."]},',
    '  {"angle": "authority-led", "label": "Trust & Authority", "shortDescription": "...", ' +
      '"fullDescription": "...", "keywords": ["..."]}',
    ']}',
  ].join('\n');
}

/** A variant's short description over 80 characters, cut back to a word. */
export function cutVariantShort(text: string): string {
  const limit = listingLimits.shortDescription;
  if (text.length <= limit) return text;
  const head = headOf(text, limit);
  const blank = head.lastIndexOf(' ');
  return (blank > 30 ? head.slice(0, blank) : headOf(text, 78)).trimEnd();
}

export function readVariantsReply(reply: unknown): DescriptionVariant[] {
  const list = isRecord(reply) ? reply.variants : undefined;
  const records = Array.isArray(list) ? list.filter(isRecord) : [];
  if (records.length < 2) throw new Error(notEnoughVariantsError);
  return records.slice(0, 3).map((v) => ({
    angle: typeof v.angle === 'string' ? v.angle : '',
    label: typeof v.label === 'string' ? v.label : '',
    shortDescription: cutVariantShort(stripMarkdown(typeof v.shortDescription === 'string' ? v.shortDescription : '')),
    fullDescription: fitToLimit(
      stripMarkdown(typeof v.fullDescription === 'string' ? v.fullDescription : ''),
      listingLimits.fullDescription,
    ),
    keywords: texts(v.keywords),
  }));
}
