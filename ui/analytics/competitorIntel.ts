// Competitor discovery's store checks and the comparison table's figures: pure, so the hook and
// the tab only wire them to the store commands and the screen.

import { figureWords, formatCompactCount, formatScore, readCount } from '../api/figures';
import type { PublicListing, SearchResults } from '../api/types';
import type { DiscoveredCompetitor } from './prompts/marketPrompts';

export const UNVERIFIED_COMPETITOR_ERROR = 'Could not find on Play Store — try adding manually';
/** A search result named at least this much like the candidate is worth reading. */
export const NAME_MATCH_THRESHOLD = 30;

const normaliseName = (name: string) => name.toLowerCase().replace(/[^a-z0-9\s]/g, '').trim();
const wordsOf = (normalised: string) => normalised.split(/\s+/).filter(Boolean);

/**
 * How much a store result's name looks like the candidate's, 0 to 100. Shared words count once
 * each, so a name repeating one word cannot outscore one that contains the candidate; a name with
 * nothing left after normalising (emoji, non-Latin script) matches nothing.
 */
export function nameSimilarity(candidateName: string, resultName: string): number {
  const a = normaliseName(candidateName);
  const b = normaliseName(resultName);
  if (a === '' || b === '') return 0;
  if (a === b) return 100;
  if (a.includes(b) || b.includes(a)) return 80;
  const wanted = new Set(wordsOf(a));
  const shared = new Set(wordsOf(b).filter((w) => wanted.has(w)));
  return (shared.size / wanted.size) * 60;
}

/** The best-named result of a search, when it is named enough like the candidate. */
export function bestNameMatch(candidateName: string, search: SearchResults): { packageName: string; score: number } | null {
  const scored = (search.results ?? [])
    .filter((r) => r.appName)
    .map((r) => ({ packageName: r.packageName, score: nameSimilarity(candidateName, r.appName) }))
    .sort((x, y) => y.score - x.score);
  const best = scored[0];
  return best && best.score >= NAME_MATCH_THRESHOLD ? best : null;
}

/** A store answer discovery may use: read without error and naming the app. */
export const isVerifiedListing = (listing: PublicListing | null | undefined): listing is PublicListing =>
  !!listing && !listing.fetchError && !!listing.appName;

export function placeholderCompetitor(candidate: DiscoveredCompetitor): PublicListing {
  return {
    packageName: candidate.packageName,
    appName: candidate.appName,
    developer: '',
    description: '',
    rating: '',
    ratingCount: '',
    installs: '',
    category: '',
    lastUpdated: '',
    iconUrl: '',
    fetchError: UNVERIFIED_COMPETITOR_ERROR,
  };
}

export interface StorePages {
  fetchListing(packageName: string): Promise<PublicListing>;
  search(query: string): Promise<SearchResults>;
}

/**
 * Finds the store listing behind one candidate: its own package first, then a name search.
 * Answers the candidate as resolved (package and, for a name match, name of the listing) and the
 * competitor to add, which is the placeholder when neither way found the app. Never rejects.
 */
export async function resolveCandidate(
  candidate: DiscoveredCompetitor,
  store: StorePages,
): Promise<{ candidate: DiscoveredCompetitor; competitor: PublicListing }> {
  try {
    const listing = await store.fetchListing(candidate.packageName);
    if (isVerifiedListing(listing)) return { candidate: { ...candidate, packageName: listing.packageName }, competitor: listing };
  } catch {
    // an unreadable page is only a miss
  }
  try {
    const best = bestNameMatch(candidate.appName, await store.search(candidate.appName));
    if (best) {
      const listing = await store.fetchListing(best.packageName);
      if (isVerifiedListing(listing)) {
        return { candidate: { ...candidate, packageName: best.packageName, appName: listing.appName || candidate.appName }, competitor: listing };
      }
    }
  } catch {
    // a failed search is a miss as well
  }
  return { candidate, competitor: placeholderCompetitor(candidate) };
}

/** The list with the listing appended, unless its package is listed already. */
export const withCompetitor = (list: readonly PublicListing[], listing: PublicListing): PublicListing[] =>
  list.some((c) => c.packageName === listing.packageName) ? [...list] : [...list, listing];

// Store ids are dot-separated parts of letters, digits and underscores, each starting with a letter.
const PACKAGE_NAME = /^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$/;
export const NOT_A_PACKAGE_MESSAGE = 'Enter a package name such as com.competitor.app';
export const isPackageName = (text: string) => text.length <= 150 && PACKAGE_NAME.test(text);

// ---- the comparison table's figures ----

const DASH = '—';
const RATING = { high: 5, decimals: 1, fixed: true } as const;

/**
 * A store rating with one decimal; a text that is no number is shown as the store gave it, and a
 * number that is no rating of 0 to 5 is not shown.
 */
export function formatRating(text: string | null | undefined): string {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return DASH;
  const value = Number(trimmed);
  if (Number.isNaN(value)) return figureWords(trimmed, 'count') || DASH;
  return value >= 0 && value <= 5 ? formatScore(value, RATING) : DASH;
}

/** A rating count in thousands or millions with one decimal, "12.3K", "1.0M". */
export function formatReviewCount(text: string | null | undefined): string {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return DASH;
  // Words ("Varies") as written; digits beyond any real count (a page of digits) are no count.
  if (readCount(trimmed) === null) return figureWords(trimmed, 'count') || DASH;
  return formatCompactCount(trimmed, { fixed: true }) || DASH;
}

export function descriptionPreview(text: string | null | undefined): string {
  const description = text ?? '';
  if (description === '') return DASH;
  return description.length > 80 ? `${description.slice(0, 80)}...` : description;
}

export const lengthOrDash = (text: string | null | undefined) => (text ? `${text.length} chars` : DASH);
