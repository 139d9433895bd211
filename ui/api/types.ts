// Records the core answers with (and takes as arguments), as the page sees them.

export interface EditResponse {
  id: string;
  expiryTimeSeconds: string | null;
}

export interface Listing {
  language?: string | null;
  title?: string | null;
  shortDescription?: string | null;
  fullDescription?: string | null;
}

export interface AppDetails {
  defaultLanguage?: string | null;
  contactEmail?: string | null;
  contactPhone?: string | null;
  contactWebsite?: string | null;
  /** Read only: the core never sends it back. */
  privacyPolicyUrl?: string | null;
}

export interface TrackRelease {
  name: string | null;
  versionCodes: string[] | null;
  status: string | null;
  userFraction: number | null;
}

export interface Track {
  track: string | null;
  releases: TrackRelease[] | null;
}

export interface UploadResponse {
  versionCode: number | null;
}

export interface AppExistence {
  exists: boolean;
  listing: Listing | null;
  details: AppDetails | null;
}

export interface BundleAnalysis {
  packageName: string;
  versionCode: string;
  versionName: string;
  permissions: string[];
}

/** Play image types the pages upload, list and delete. */
export type ImageType = 'icon' | 'featureGraphic' | 'phoneScreenshots' | (string & {});

/** One review as `fetch_reviews` answers it and as the review cache keeps it. */
export interface ReviewItem {
  authorName: string | null;
  starRating: number | null;
  comment: string | null;
  /** Unix seconds as text. */
  lastModifiedSeconds: string | null;
}

/** One app of a store search: its id and display name ("" when none was found). */
export interface SearchResult {
  packageName: string;
  appName: string;
}

/** A store search as `search_play_store` answers it; a refused search comes back empty with the reason in `debugInfo`. */
export interface SearchResults {
  results: SearchResult[];
  totalFound: number;
  htmlLength: number;
  debugInfo: string;
}

/** The public store page of an app as `fetch_public_listing` reads it; every text "" when not found. */
export interface PublicListing {
  packageName: string;
  appName: string;
  developer: string;
  description: string;
  rating: string;
  ratingCount: string;
  installs: string;
  category: string;
  lastUpdated: string;
  iconUrl: string;
  /** Null on success; the reason when the store answered with an error status. */
  fetchError: string | null;
}
