// How well a listing draft is prepared for store search: twelve checks adding up to a score out
// of 100, with the keyword tokenizer and counter that the research pages share.

/** Words that never count as keywords, however often they occur. */
export const stopWords: ReadonlySet<string> = new Set([
  'the', 'a', 'an', 'and', 'or', 'but', 'in', 'on', 'at', 'to', 'for', 'of', 'with', 'by', 'from',
  'is', 'it', 'this', 'that', 'are', 'was', 'be', 'has', 'had', 'have', 'do', 'does', 'did', 'will',
  'would', 'could', 'should', 'may', 'might', 'can', 'its', 'not', 'no', 'all', 'any', 'each',
  'every', 'both', 'few', 'more', 'most', 'other', 'some', 'such', 'than', 'too', 'very', 'just',
  'about', 'above', 'after', 'again', 'also', 'because', 'been', 'before', 'being', 'between',
  'during', 'here', 'how', 'into', 'only', 'our', 'out', 'over', 'own', 'same', 'so', 'then',
  'there', 'these', 'those', 'through', 'under', 'until', 'up', 'us', 'we', 'what', 'when', 'where',
  'which', 'while', 'who', 'whom', 'why', 'you', 'your', 'app', 'apps', 'use', 'using', 'get',
  'new', 'one', 'two', 'best', 'easy', 'even', 'find', 'free', 'good', 'great', 'help', 'keep',
  'like', 'make', 'much', 'need', 'simple', 'still', 'they', 'want', 'way', 'well',
]);

export interface AsoCheck {
  label: string;
  score: number;
  maxScore: number;
  tip: string;
}

export interface AsoScore {
  score: number;
  max: number;
}

/**
 * The parts of a listing draft the score reads. Drafts come from stored documents and imports,
 * so every field may be missing or of another type; such values count as empty.
 */
export interface AsoDraftInput {
  appName?: unknown;
  shortDescription?: unknown;
  fullDescription?: unknown;
  category?: unknown;
  privacyPolicyUrl?: unknown;
  contactEmail?: unknown;
  assets?: unknown;
  remoteAssets?: unknown;
}

/** Lower-case keyword tokens in text order, repeats kept; any character outside a-z and 0-9 splits words. */
export function keywordTokens(text: string): string[] {
  // One pass over the lower-cased text instead of replace and split: the score runs on every
  // keystroke of a description of up to 4,000 characters.
  const lower = String(text ?? '').toLowerCase();
  const tokens: string[] = [];
  let start = -1;
  for (let i = 0; i <= lower.length; i += 1) {
    const c = i < lower.length ? lower.charCodeAt(i) : 32;
    if ((c >= 97 && c <= 122) || (c >= 48 && c <= 57)) {
      if (start < 0) start = i;
    } else if (start >= 0) {
      if (i - start > 2) {
        const token = lower.slice(start, i);
        if (!stopWords.has(token)) tokens.push(token);
      }
      start = -1;
    }
  }
  return tokens;
}

/** Occurrences per token, in order of first occurrence. */
export function countTokens(tokens: readonly string[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const token of tokens) counts.set(token, (counts.get(token) ?? 0) + 1);
  return counts;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const record = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

// Bullet characters that, after a line break, mark a description as formatted.
const formattedPattern = /\n\n|\n[•★✦✓▸*-]/;

function nameCheck(n: number): AsoCheck {
  const check = (score: number, tip: string): AsoCheck => ({ label: 'App Name', score, maxScore: 15, tip });
  if (n === 0) return check(0, 'Add an app name. Ideal: 20-30 characters with your primary keyword.');
  if (n < 10) return check(5, 'Name is short — include the keyword users search for most.');
  if (n >= 20 && n <= 30) return check(15, 'Great length with room for keywords.');
  if (n < 20) return check(10, 'Consider using more of the 30-character limit.');
  return check(8, 'Name exceeds the 30-character limit — may be truncated.');
}

function shortCheck(s: number): AsoCheck {
  const check = (score: number, tip: string): AsoCheck => ({ label: 'Short Description', score, maxScore: 15, tip });
  if (s === 0) return check(0, 'Add a short description. Use all 80 characters with a hook and keywords.');
  if (s < 40) return check(5, 'Use more of the 80-character limit. Include keywords and a compelling hook.');
  if (s >= 60) return check(15, 'Excellent — using most of the available space.');
  return check(10, 'Good, but try to fill closer to 80 characters.');
}

function fullCheck(full: string, f: number): AsoCheck {
  const formatted = formattedPattern.test(full);
  let score = 0;
  if (f >= 2000) score += 6;
  else if (f >= 500) score += 3;
  if (formatted) score += 4;
  if (f >= 1000) score += 5;
  let tip: string;
  if (f < 500) tip = 'Description is too short. Aim for 2000-4000 characters with formatted sections.';
  else if (formatted && f < 2000) tip = 'Good formatting — expand to 2000+ characters for better keyword coverage.';
  else if (formatted) tip = 'Well-structured description with good length.';
  else tip = 'Add bullet points or section breaks to improve readability.';
  return { label: 'Full Description', score: Math.min(score, 15), maxScore: 15, tip };
}

function titleCheck(titleTokens: string[], top: string[]): AsoCheck {
  const present = new Set(titleTokens);
  const matches = top.filter((keyword) => present.has(keyword));
  const check = (score: number, tip: string): AsoCheck => ({ label: 'Keyword in Title', score, maxScore: 10, tip });
  if (matches.length >= 3) {
    return check(10, `Title includes ${matches.length} top keywords: ${matches.slice(0, 3).join(', ')}.`);
  }
  if (matches.length > 0) {
    return check(5, `Title has "${matches[0]}" but is missing other top keywords. See Keywords tab for suggestions.`);
  }
  if (titleTokens.length > 0) {
    return check(
      2,
      'None of your top keywords appear in the title. See Keywords tab → Generate Strategy for optimized title suggestions.',
    );
  }
  return check(0, 'Add your primary keyword to the app name.');
}

function shortKeywordCheck(shortTokens: string[], top: string[]): AsoCheck {
  const present = new Set(shortTokens);
  const matches = top.filter((keyword) => present.has(keyword)).length;
  const score = matches >= 3 ? 5 : matches > 0 ? 3 : 0;
  let tip: string;
  if (score === 5) tip = `Short description includes ${matches} relevant keywords.`;
  else if (shortTokens.length > 0) tip = 'Short description is missing important keywords. See Keywords tab for analysis.';
  else tip = 'Add keywords to your short description.';
  return { label: 'Keywords in Short Desc', score, maxScore: 5, tip };
}

function densityCheck(fullTokens: string[], counts: Map<string, number>, top: string[]): AsoCheck {
  const total = fullTokens.length;
  const overstuffed = [...counts].filter(([, count]) => (count / total) * 100 > 3).map(([token]) => token);
  const varied = top.length >= 5;
  let score: number;
  if (overstuffed.length > 0) score = 1;
  else if (total > 50 && varied) score = 5;
  else score = 3;
  let tip: string;
  if (overstuffed.length > 0) {
    tip = `Keywords ${overstuffed.map((k) => `"${k}"`).join(', ')} are overstuffed (>3% density). Reduce repetition.`;
  } else if (varied) tip = 'Healthy keyword distribution across your description.';
  else tip = 'Expand keyword variety — use more diverse search terms.';
  return { label: 'Keyword Density', score, maxScore: 5, tip };
}

function presenceCheck(label: string, maxScore: number, present: boolean, yes: string, no: string): AsoCheck {
  return { label, score: present ? maxScore : 0, maxScore, tip: present ? yes : no };
}

/** The ten most frequent tokens, most frequent first; ties keep the order of first occurrence. */
function topKeywords(counts: Map<string, number>): string[] {
  // Array.prototype.sort is stable, so equal counts stay in insertion order.
  return [...counts].sort((a, b) => b[1] - a[1]).slice(0, 10).map(([token]) => token);
}

/** The twelve checks, in their fixed order. */
export function asoBreakdown(draft: AsoDraftInput | null | undefined): AsoCheck[] {
  const d = record(draft);
  const appName = text(d.appName);
  const shortDescription = text(d.shortDescription);
  const fullDescription = text(d.fullDescription);
  const assets = record(d.assets);
  const remote = record(d.remoteAssets);
  const remoteLoaded = remote.loaded === true;

  const titleTokens = keywordTokens(appName);
  const shortTokens = keywordTokens(shortDescription);
  const fullTokens = keywordTokens(fullDescription);
  const counts = countTokens(fullTokens);
  const top = topKeywords(counts);

  const hasIcon = text(assets.iconPath) !== '' || (remoteLoaded && list(remote.iconUrls).length > 0);
  const hasFeature =
    text(assets.featureGraphicPath) !== '' || (remoteLoaded && list(remote.featureGraphicUrls).length > 0);
  const shots = list(assets.screenshotPaths).length + (remoteLoaded ? list(remote.screenshotUrls).length : 0);
  const shotScore = shots >= 6 ? 10 : shots >= 4 ? 7 : shots >= 2 ? 4 : 0;

  return [
    nameCheck(appName.trim().length),
    shortCheck(shortDescription.trim().length),
    fullCheck(fullDescription, fullDescription.trim().length),
    titleCheck(titleTokens, top),
    shortKeywordCheck(shortTokens, top),
    densityCheck(fullTokens, counts, top),
    presenceCheck('Category', 5, text(d.category) !== '', 'Category set.', 'Select a category to improve discoverability.'),
    presenceCheck(
      'Privacy Policy',
      5,
      text(d.privacyPolicyUrl) !== '',
      'Privacy policy URL set.',
      'Required for all apps. Generate one with the AI tool.',
    ),
    presenceCheck('Contact Email', 3, text(d.contactEmail) !== '', 'Contact email set.', 'Required for Play Store listing.'),
    presenceCheck('App Icon', 7, hasIcon, 'Icon uploaded.', 'Upload a 512x512 PNG icon.'),
    presenceCheck(
      'Feature Graphic',
      5,
      hasFeature,
      'Feature graphic uploaded.',
      'Upload a 1024x500 feature graphic — shown prominently in search.',
    ),
    {
      label: 'Screenshots',
      score: shotScore,
      maxScore: 10,
      tip: shots < 4 ? `${shots} screenshots. Upload 4-8 for best results.` : `${shots} screenshots — good coverage.`,
    },
  ];
}

export function computeAsoScore(draft: AsoDraftInput | null | undefined): AsoScore {
  const checks = asoBreakdown(draft);
  const max = checks.reduce((sum, c) => sum + c.maxScore, 0);
  const score = checks.reduce((sum, c) => sum + c.score, 0);
  return { score: Math.min(score, max), max };
}
