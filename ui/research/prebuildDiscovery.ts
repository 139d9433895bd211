// The Prebuild Discovery page's rules that need no React: the store search query, the gathering of
// competitors, report titles and file names, and the category groups of the avoid-picker.

import { fetchPublicListing, searchPlayStore } from '../api';
import type { PublicListing } from '../api/types';
import { playCategories } from '../publishing/listingDraft';
import { keywordTokens } from './aso';
import type { AppIdea, IdeaResult } from './prebuildDocuments';

export const minIdeaLength = 20;
export const minInterestsLength = 3;

export const presetSkills: readonly string[] = [
  'Android / Kotlin',
  'React Native',
  'Flutter / Dart',
  'UI / UX Design',
  'Backend / APIs',
  'AI / ML',
  'Data Visualization',
  'Bluetooth / IoT',
  'Audio / Media',
  'AR / VR',
  'Game Development',
  'Databases / SQL',
  'Networking / Security',
  'Computer Vision',
  'NLP / Text Processing',
  'Hardware Integration',
];

const deathZoneIds = ['HEALTH_AND_FITNESS', 'PRODUCTIVITY', 'SOCIAL', 'FINANCE', 'DATING', 'COMMUNICATION', 'ENTERTAINMENT'];

export interface CategoryChoice {
  id: string;
  name: string;
}

export interface CategoryGroup {
  title: string;
  categories: CategoryChoice[];
}

export function categoryName(id: string): string | undefined {
  return playCategories.find((c) => c.id === id)?.name;
}

/** The list's name, else the id read as words in title case. */
export function categoryLabel(id: string): string {
  const known = categoryName(id);
  if (known) return known;
  return id
    .split('_')
    .filter(Boolean)
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1).toLowerCase())
    .join(' ');
}

export function avoidGroups(): CategoryGroup[] {
  const deathZones = deathZoneIds
    .map((id) => playCategories.find((c) => c.id === id))
    .filter((c): c is CategoryChoice => Boolean(c))
    .map((c) => ({ id: c.id, name: c.name }));
  const others = playCategories
    .filter((c) => !c.id.startsWith('GAME_') && !deathZoneIds.includes(c.id))
    .map((c) => ({ id: c.id, name: c.name }));
  const games = playCategories
    .filter((c) => c.id.startsWith('GAME_'))
    .map((c) => ({ id: c.id, name: c.name.replace(/^Game: /, '') }));
  return [
    { title: 'Common Death Zones', categories: deathZones },
    { title: 'Other Categories', categories: others },
    { title: 'Games', categories: games },
  ];
}

/** The first five keywords of the idea; may be empty. */
export function marketQuery(idea: string): string {
  return keywordTokens(idea).slice(0, 5).join(' ');
}

export function categoryPhrase(category: string): string {
  return category.replace(/_/g, ' ').toLowerCase();
}

function usable(listing: PublicListing | null | undefined): listing is PublicListing {
  return Boolean(listing) && !listing!.fetchError && Boolean(listing!.appName);
}

async function searchIds(query: string): Promise<string[]> {
  try {
    const found = await searchPlayStore(query);
    return (found?.results ?? []).map((r) => r.packageName).filter(Boolean);
  } catch {
    return [];
  }
}

async function listingOf(packageName: string): Promise<PublicListing | null> {
  try {
    const listing = await fetchPublicListing(packageName);
    return usable(listing) ? listing : null;
  } catch {
    return null;
  }
}

/**
 * The competitors the store shows for the idea, read one call after another so the store sees no
 * burst. A failing call only shortens the list. An empty query searches nothing: the store would
 * answer its front page, which says nothing about this idea.
 */
export async function gatherCompetitors(query: string, category: string): Promise<PublicListing[]> {
  const found: PublicListing[] = [];
  if (query) {
    for (const id of (await searchIds(query)).slice(0, 8)) {
      const listing = await listingOf(id);
      if (listing) found.push(listing);
    }
  }
  if (category) {
    const phrase = categoryPhrase(category);
    if (phrase !== query) {
      const first = (await searchIds(phrase)).slice(0, 4);
      for (const id of first.filter((id) => !found.some((l) => l.packageName === id))) {
        const listing = await listingOf(id);
        if (listing && !found.some((l) => l.packageName === listing.packageName)) found.push(listing);
      }
    }
  }
  return found;
}

/** The text a Deep-Dive analyses, made from the idea's own fields. */
export function deepDiveText(idea: AppIdea): string {
  return `${idea.name}: ${idea.tagline}. ${idea.problemSolved}. Target audience: ${idea.targetAudience}. ${idea.marketOpportunity}`;
}

function localDate(now: Date): string {
  return now.toLocaleDateString();
}

export function marketReportTitle(idea: string, now = new Date()): string {
  const words = idea.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return `Market Analysis — ${localDate(now)}`;
  return `Market: ${words.slice(0, 8).join(' ')}${words.length > 8 ? '...' : ''}`;
}

export function ideasReportTitle(result: IdeaResult): string {
  return `Ideas: ${result.ideas
    .slice(0, 2)
    .map((i) => i.name)
    .join(', ')}`;
}

/** The title a saved row shows: market rows are named after their idea text. */
export function savedRowTitle(row: { title: string; description: string; reportType: string }): string {
  const description = row.description ?? '';
  if (row.reportType === 'market' && description) {
    return `Market: ${description.slice(0, 50).trim()}${description.length > 50 ? '…' : ''}`;
  }
  return row.title;
}

export function savedRowExcerpt(description: string): string {
  const text = description ?? '';
  return text.length > 120 ? `${text.slice(0, 120)}...` : text;
}

/** A file-name part: letters, digits, blanks, "_" and "-" only, at most 40 characters. */
export function cleanNamePart(name: string): string {
  return name
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim()
    .replace(/\s+/g, ' ')
    .slice(0, 40)
    .trim();
}

export function utcDate(now = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function marketPdfName(idea: string, now = new Date()): string {
  return `${cleanNamePart(idea) || 'App Idea'} - Market Analysis - ${utcDate(now)}.pdf`;
}

export function ideasPdfName(firstName: string | undefined, now = new Date()): string {
  return `${cleanNamePart(firstName ?? '') || 'App Ideas'} - Idea Report - ${utcDate(now)}.pdf`;
}
