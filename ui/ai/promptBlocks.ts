// Prompt blocks shared by every AI feature: the brand voice paragraph and the ideal customer
// profile block, and the quoting every outside text goes through.

import { figureText } from '../api/figures';
import { profileEntryText } from './customerProfile';

/**
 * Outside text (store listings, the user's own fields, settings, AI text fed back) enters a
 * prompt as one quoted, escaped string, so that nothing in it can close a quote or start a line
 * of its own and pose as an instruction of the prompt. JSON escapes line feeds and carriage
 * returns; the Unicode line and paragraph separators and the next-line mark are escaped too.
 */
export const quoted = (text: string | null | undefined, cap?: number): string =>
  separatorsEscaped(JSON.stringify(cap === undefined ? (text ?? '') : (text ?? '').slice(0, cap)));

function separatorsEscaped(json: string): string {
  return json.replace(/[\u0085\u2028\u2029]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

/** JSON for a prompt (an example reply holding outside text), with the same three marks escaped. */
export const promptJson = (value: unknown): string => separatorsEscaped(JSON.stringify(value, null, 2));

/**
 * The shapes outside figures have when they are what they claim to be: a store rating ("4.5"),
 * a count as the store writes it ("12,000", "1,000,000+", "10K+"), a category id
 * ("HEALTH_AND_FITNESS"), a package name, a keyword of words. A figure of its shape enters a
 * prompt as it is (the bytes a well-formed page always gave); anything else is outside text and
 * is quoted like any other.
 */
export const OUTSIDE_SHAPES = {
  rating: /^\d(?:\.\d{1,2})?$/,
  count: /^\d[\d,.]{0,20}[KMB]?\+?$/i,
  category: /^[A-Za-z][A-Za-z0-9_]{0,79}$/,
  packageName: /^[A-Za-z][A-Za-z0-9_.]{0,149}$/,
  keyword: /^[\p{L}\p{N}][\p{L}\p{N}' -]{0,79}$/u,
} as const;

/** An outside figure: as it is when it has its shape, quoted when not, `empty` when blank. */
export function outsideFigure(value: string | number | null | undefined, shape: RegExp, empty = 'N/A'): string {
  // A number is written plain (never "NaN" or "1e+308"); one outside any figure's range is none.
  const text = typeof value === 'number' ? figureText(value, 'count') : (value ?? '');
  if (text.trim() === '') return empty;
  return shape.test(text) ? text : quoted(text, 200);
}

/** A category for a prompt; "Not set" when there is none. */
export const categoryField = (category: string | null | undefined, empty = 'Not set'): string =>
  outsideFigure(category, OUTSIDE_SHAPES.category, empty);

/** Keywords joined by `separator`, each one that is no plain keyword quoted. */
export const keywordList = (keywords: readonly string[], separator = ', '): string =>
  keywords.map((k) => (OUTSIDE_SHAPES.keyword.test(k) ? k : quoted(k, 100))).join(separator);

export type BrandVoice = 'professional' | 'casual' | 'technical' | 'playful' | 'luxury';

export const brandVoices: Record<BrandVoice, string> = {
  professional:
    'BRAND VOICE: Professional — Write with authority and polish. Use confident, clear language. ' +
    'Avoid slang and casual phrases. Keep a tone that inspires trust and credibility. ' +
    'Think: enterprise software, financial services, medical apps.',
  casual:
    'BRAND VOICE: Casual — Write like you are talking to a friend. Use contractions and keep it ' +
    'conversational and warm. Be approachable and relatable. ' +
    'Think: social apps, lifestyle, casual gaming.',
  technical:
    'BRAND VOICE: Technical — Write with precision and specificity. Use correct technical terms. ' +
    'Highlight specs, capabilities and performance metrics. Be informative without being dry. ' +
    'Think: developer tools, engineering, data analytics.',
  playful:
    'BRAND VOICE: Playful — Write with energy and personality. Use exclamation points sparingly ' +
    'but effectively. Be witty, upbeat and fun, with creative phrasing and active verbs. ' +
    'Think: gaming, kids apps, entertainment.',
  luxury:
    'BRAND VOICE: Luxury — Write with elegance and exclusivity. Use refined language and ' +
    'aspirational imagery. Keep a premium positioning: every word is curated, nothing sounds ' +
    'cheap. Think: premium subscriptions, high-end productivity, exclusive memberships.',
};

function isBrandVoice(key: string): key is BrandVoice {
  return Object.prototype.hasOwnProperty.call(brandVoices, key);
}

/**
 * The brand-voice paragraph framed by line feeds. Professional is the model's natural register,
 * so it adds nothing; an unknown key (possible through an imported profile) adds nothing either.
 */
export function brandVoiceInstruction(voice: string | null | undefined): string {
  if (!voice || voice === 'professional' || !isBrandVoice(voice)) return '';
  return `\n${brandVoices[voice]}\n`;
}

export interface IdealCustomerProfile {
  persona: string;
  demographics: string[];
  painPoints: string[];
  motivations: string[];
  searchBehavior: string[];
  decisionFactors: string[];
}

const BANNER_TITLE = 'IDEAL CUSTOMER PROFILE (use this to personalize content)';

/** A profile list as quoted entries: every entry is text a model wrote, read as the profile reader reads it. */
function list(value: unknown, separator: string): string {
  if (!Array.isArray(value)) return '';
  return value
    .map(profileEntryText)
    .filter((entry): entry is string => entry !== null)
    .map((entry) => quoted(entry))
    .join(separator);
}

/** The ICP block for a prompt, or "" without a profile. Cached profiles are read leniently. */
export function icpBlock(icp: Partial<IdealCustomerProfile> | null | undefined): string {
  if (!icp || typeof icp !== 'object') return '';
  return [
    '',
    `╔${'═'.repeat(62)}╗`,
    `║  ${BANNER_TITLE}    ║`,
    `╚${'═'.repeat(62)}╝`,
    `Target user: ${quoted(profileEntryText(icp.persona))}`,
    `Demographics: ${list(icp.demographics, ', ')}`,
    `Pain points: ${list(icp.painPoints, '; ')}`,
    `Motivations: ${list(icp.motivations, '; ')}`,
    `How they search: ${list(icp.searchBehavior, ', ')}`,
    `What convinces them to download: ${list(icp.decisionFactors, '; ')}`,
    '',
    'USE THIS ICP TO:',
    '- Write in language that resonates with this specific person',
    '- Address their exact pain points in the opening',
    '- Frame features as solutions to their specific problems',
    '- Use search terms they would actually type',
    '- Emphasize the decision factors that matter most to them',
    '',
  ].join('\n');
}
