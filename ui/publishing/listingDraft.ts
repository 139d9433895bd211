// The listing draft: the constant tables it is checked against, its records, and the JSON document
// stored per app in the `drafts` table.

import { maxNesting, nestedDeeperThan } from '../api/nesting';

/** Maximum lengths in UTF-16 code units (JavaScript's `length`), as Google Play counts them. */
export const listingLimits = {
  appName: 30,
  shortDescription: 80,
  fullDescription: 4000,
  releaseNotes: 500,
} as const;

export interface PlayCategory {
  id: string;
  name: string;
}

export const playCategories: readonly PlayCategory[] = [
  { id: 'ART_AND_DESIGN', name: 'Art & Design' },
  { id: 'AUTO_AND_VEHICLES', name: 'Auto & Vehicles' },
  { id: 'BEAUTY', name: 'Beauty' },
  { id: 'BOOKS_AND_REFERENCE', name: 'Books & Reference' },
  { id: 'BUSINESS', name: 'Business' },
  { id: 'COMICS', name: 'Comics' },
  { id: 'COMMUNICATION', name: 'Communication' },
  { id: 'DATING', name: 'Dating' },
  { id: 'EDUCATION', name: 'Education' },
  { id: 'ENTERTAINMENT', name: 'Entertainment' },
  { id: 'EVENTS', name: 'Events' },
  { id: 'FINANCE', name: 'Finance' },
  { id: 'FOOD_AND_DRINK', name: 'Food & Drink' },
  { id: 'HEALTH_AND_FITNESS', name: 'Health & Fitness' },
  { id: 'HOUSE_AND_HOME', name: 'House & Home' },
  { id: 'LIBRARIES_AND_DEMO', name: 'Libraries & Demo' },
  { id: 'LIFESTYLE', name: 'Lifestyle' },
  { id: 'MAPS_AND_NAVIGATION', name: 'Maps & Navigation' },
  { id: 'MEDICAL', name: 'Medical' },
  { id: 'MUSIC_AND_AUDIO', name: 'Music & Audio' },
  { id: 'NEWS_AND_MAGAZINES', name: 'News & Magazines' },
  { id: 'PARENTING', name: 'Parenting' },
  { id: 'PERSONALIZATION', name: 'Personalization' },
  { id: 'PHOTOGRAPHY', name: 'Photography' },
  { id: 'PRODUCTIVITY', name: 'Productivity' },
  { id: 'SHOPPING', name: 'Shopping' },
  { id: 'SOCIAL', name: 'Social' },
  { id: 'SPORTS', name: 'Sports' },
  { id: 'TOOLS', name: 'Tools' },
  { id: 'TRAVEL_AND_LOCAL', name: 'Travel & Local' },
  { id: 'VIDEO_PLAYERS', name: 'Video Players & Editors' },
  { id: 'WEATHER', name: 'Weather' },
  { id: 'GAME_ACTION', name: 'Game: Action' },
  { id: 'GAME_ADVENTURE', name: 'Game: Adventure' },
  { id: 'GAME_ARCADE', name: 'Game: Arcade' },
  { id: 'GAME_BOARD', name: 'Game: Board' },
  { id: 'GAME_CARD', name: 'Game: Card' },
  { id: 'GAME_CASINO', name: 'Game: Casino' },
  { id: 'GAME_CASUAL', name: 'Game: Casual' },
  { id: 'GAME_EDUCATIONAL', name: 'Game: Educational' },
  { id: 'GAME_MUSIC', name: 'Game: Music' },
  { id: 'GAME_PUZZLE', name: 'Game: Puzzle' },
  { id: 'GAME_RACING', name: 'Game: Racing' },
  { id: 'GAME_ROLE_PLAYING', name: 'Game: Role Playing' },
  { id: 'GAME_SIMULATION', name: 'Game: Simulation' },
  { id: 'GAME_SPORTS', name: 'Game: Sports' },
  { id: 'GAME_STRATEGY', name: 'Game: Strategy' },
  { id: 'GAME_TRIVIA', name: 'Game: Trivia' },
  { id: 'GAME_WORD', name: 'Game: Word' },
];

export interface DraftAssets {
  iconPath: string;
  featureGraphicPath: string;
  screenshotPaths: string[];
}

export interface DraftRelease {
  aabPath: string;
  /** One of the four release tracks; an imported draft may carry another track name. */
  track: string;
  rolloutPercentage: number;
}

export interface RemoteAssets {
  iconUrls: string[];
  featureGraphicUrls: string[];
  screenshotUrls: string[];
  loaded: boolean;
}

export const defaultAssets: DraftAssets = { iconPath: '', featureGraphicPath: '', screenshotPaths: [] };
export const defaultRelease: DraftRelease = { aabPath: '', track: 'internal', rolloutPercentage: 100 };
export const defaultRemoteAssets: RemoteAssets = {
  iconUrls: [],
  featureGraphicUrls: [],
  screenshotUrls: [],
  loaded: false,
};

/** The nine text fields beside `packageName`, in document order. */
export const draftTextFields = [
  'appName',
  'shortDescription',
  'fullDescription',
  'releaseNotes',
  'category',
  'contactEmail',
  'contactPhone',
  'contactWebsite',
  'privacyPolicyUrl',
] as const;

export type DraftTextField = (typeof draftTextFields)[number];
/** Fields that `setField` may write. */
export type DraftField = 'packageName' | DraftTextField;

export type DraftContent = { packageName: string } & Record<DraftTextField, string> & {
    assets: DraftAssets;
    release: DraftRelease;
  };

/** The stored document: the draft content with its save time, keys in this order. */
export interface ListingDraftDocument extends DraftContent {
  savedAt: string;
}

/**
 * The keys of a stored document that this version does not know, at the top and in `assets` and
 * `release` (a newer version may have written them): kept, so a save writes them back.
 */
export interface DraftExtra {
  document: Record<string, unknown>;
  assets: Record<string, unknown>;
  release: Record<string, unknown>;
}

export const noDraftExtra: DraftExtra = { document: {}, assets: {}, release: {} };

// A key such as "__proto__" read from a stored document must stay a plain field of the copy.
function setOwn(target: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
}

/** Adds the kept keys after the known ones; a known key is never replaced by a kept one. */
function withKept<T extends object>(known: T, kept: Record<string, unknown>): T {
  for (const key of Object.keys(kept)) {
    if (!Object.prototype.hasOwnProperty.call(known, key)) setOwn(known as Record<string, unknown>, key, kept[key]);
  }
  return known;
}

export function buildDraftDocument(content: DraftContent, savedAt: Date, extra: DraftExtra = noDraftExtra): ListingDraftDocument {
  return withKept(buildKnownDocument(content, savedAt, extra), extra.document);
}

function buildKnownDocument(content: DraftContent, savedAt: Date, extra: DraftExtra): ListingDraftDocument {
  return {
    packageName: content.packageName,
    appName: content.appName,
    shortDescription: content.shortDescription,
    fullDescription: content.fullDescription,
    releaseNotes: content.releaseNotes,
    category: content.category,
    contactEmail: content.contactEmail,
    contactPhone: content.contactPhone,
    contactWebsite: content.contactWebsite,
    privacyPolicyUrl: content.privacyPolicyUrl,
    assets: withKept(
      {
        iconPath: content.assets.iconPath,
        featureGraphicPath: content.assets.featureGraphicPath,
        screenshotPaths: [...content.assets.screenshotPaths],
      },
      extra.assets,
    ),
    release: withKept(
      {
        aabPath: content.release.aabPath,
        track: content.release.track,
        rolloutPercentage: content.release.rolloutPercentage,
      },
      extra.release,
    ),
    savedAt: savedAt.toISOString(),
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function readAssets(value: unknown): DraftAssets {
  if (!isRecord(value)) return { ...defaultAssets, screenshotPaths: [] };
  const shots = Array.isArray(value.screenshotPaths)
    ? value.screenshotPaths.filter((p): p is string => typeof p === 'string' && p !== '')
    : [];
  return {
    iconPath: text(value.iconPath),
    featureGraphicPath: text(value.featureGraphicPath),
    screenshotPaths: shots,
  };
}

function readRollout(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return defaultRelease.rolloutPercentage;
  return Math.min(100, Math.max(1, Math.round(value)));
}

function readRelease(value: unknown): DraftRelease {
  if (!isRecord(value)) return { ...defaultRelease };
  return {
    aabPath: text(value.aabPath),
    track: typeof value.track === 'string' ? value.track : defaultRelease.track,
    rolloutPercentage: readRollout(value.rolloutPercentage),
  };
}

const knownDocumentKeys: readonly string[] = ['packageName', ...draftTextFields, 'assets', 'release', 'savedAt'];
const knownAssetKeys: readonly string[] = Object.keys(defaultAssets);
const knownReleaseKeys: readonly string[] = Object.keys(defaultRelease);

function unknownKeys(value: unknown, known: readonly string[], depth: number): Record<string, unknown> {
  const kept: Record<string, unknown> = {};
  if (!isRecord(value)) return kept;
  for (const key of Object.keys(value)) {
    if (known.includes(key)) continue;
    // Nested deeper than any document holds, a value could not be written back at all.
    if (nestedDeeperThan(value[key], maxNesting - depth)) {
      console.warn(`[Kestrava] Listing draft: ${key} is nested too deeply; it is left out`);
      continue;
    }
    setOwn(kept, key, value[key]);
  }
  return kept;
}

/**
 * Reads a stored document into draft content. Documents also arrive from imported files, so every
 * field is checked for its type. The package being opened always wins over the document's own
 * `packageName`: a document copied from another app must never turn this app's editor into a
 * publisher of that other app.
 */
export function readDraftDocument(
  doc: unknown,
  requestedPackage: string,
): { content: DraftContent; savedAt: string | null; extra: DraftExtra } {
  const source = isRecord(doc) ? doc : {};
  const content = { packageName: requestedPackage } as DraftContent;
  for (const field of draftTextFields) content[field] = text(source[field]);
  content.assets = readAssets(source.assets);
  content.release = readRelease(source.release);
  const savedAt = typeof source.savedAt === 'string' && source.savedAt !== '' ? source.savedAt : null;
  const extra: DraftExtra = {
    document: unknownKeys(source, knownDocumentKeys, 1),
    assets: unknownKeys(source.assets, knownAssetKeys, 2),
    release: unknownKeys(source.release, knownReleaseKeys, 2),
  };
  return { content, savedAt, extra };
}
