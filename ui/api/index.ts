// The core's commands that pages call through wrappers: fixed argument objects, and the Google
// Play ones put through the retry helper (transient-looking failures only).

import { invoke } from '../shell/invoke';
import { withRetry, type RetryOptions } from '../errors/retry';
import type {
  AppDetails,
  AppExistence,
  BundleAnalysis,
  EditResponse,
  ImageType,
  Listing,
  PublicListing,
  ReviewItem,
  SearchResults,
  Track,
  UploadResponse,
} from './types';

const defaultLanguage = 'en-US';

/** A bundle upload is large and slow to fail; it gets more and longer waits. */
export const bundleUploadRetry: Partial<RetryOptions> = { maxRetries: 3, baseDelayMs: 1000 };

function retried<T>(cmd: string, args: Record<string, unknown>, options?: Partial<RetryOptions>): Promise<T> {
  return withRetry(() => invoke<T>(cmd, args), options);
}

export function createEdit(packageName: string): Promise<EditResponse> {
  return retried('create_edit', { packageName });
}

export function validateEdit(packageName: string, editId: string): Promise<null> {
  return retried('validate_edit', { packageName, editId });
}

export function commitEdit(packageName: string, editId: string): Promise<null> {
  return retried('commit_edit', { packageName, editId });
}

export function deleteEdit(packageName: string, editId: string): Promise<null> {
  return retried('delete_edit', { packageName, editId });
}

export function getListing(packageName: string, editId: string, language = defaultLanguage): Promise<Listing> {
  return retried('get_listing', { packageName, editId, language });
}

export function updateListing(packageName: string, editId: string, listing: Listing): Promise<Listing> {
  return retried('update_listing', { packageName, editId, listing });
}

export function getDetails(packageName: string, editId: string): Promise<AppDetails> {
  return retried('get_details', { packageName, editId });
}

export function updateDetails(packageName: string, editId: string, details: AppDetails): Promise<AppDetails> {
  return retried('update_details', { packageName, editId, details });
}

export const updateAppDetails = updateDetails;

export function uploadImage(
  packageName: string,
  editId: string,
  imageType: ImageType,
  filePath: string,
  language = defaultLanguage,
): Promise<null> {
  return retried('upload_image', { packageName, editId, imageType, filePath, language });
}

/** The addresses of the images of one type. */
export function listImages(
  packageName: string,
  editId: string,
  imageType: ImageType,
  language = defaultLanguage,
): Promise<string[]> {
  return retried('list_images', { packageName, editId, imageType, language });
}

export function deleteAllImages(
  packageName: string,
  editId: string,
  imageType: ImageType,
  language = defaultLanguage,
): Promise<null> {
  return retried('delete_all_images', { packageName, editId, imageType, language });
}

export const deleteImage = deleteAllImages;

export function uploadBundle(packageName: string, editId: string, aabPath: string): Promise<UploadResponse> {
  return retried('upload_bundle', { packageName, editId, aabPath }, bundleUploadRetry);
}

export function getTrack(packageName: string, editId: string, track: string): Promise<Track> {
  return retried('get_track', { packageName, editId, track });
}

/** `versionCode` is the decimal text; without a fraction no `userFraction` key is sent. */
export function updateTrack(
  packageName: string,
  editId: string,
  track: string,
  versionCode: string,
  userFraction?: number | null,
): Promise<Track> {
  const args: Record<string, unknown> = { packageName, editId, track, versionCode };
  if (userFraction !== undefined && userFraction !== null) args.userFraction = userFraction;
  return retried('update_track', args);
}

export function checkAppExists(packageName: string): Promise<AppExistence> {
  return retried('check_app_exists', { packageName });
}

export function analyzeAab(aabPath: string): Promise<BundleAnalysis> {
  return invoke('analyze_aab', { aabPath });
}

// The public store pages: no credentials, and the store's refusals come back inside the results,
// so nothing here is retried.

/** Without `maxResults` the core answers at most 10 apps. */
export function searchPlayStore(query: string, maxResults?: number): Promise<SearchResults> {
  const args: Record<string, unknown> = { query };
  if (maxResults !== undefined) args.maxResults = maxResults;
  return invoke('search_play_store', args);
}

export function fetchPublicListing(packageName: string): Promise<PublicListing> {
  return invoke('fetch_public_listing', { packageName });
}

/**
 * The app's most recent reviews from Google Play (at most `maxResults`, 100 by default). Called as
 * it is: a refusal is the page's to fall back from (to the cached reviews), not to retry.
 */
export function fetchReviews(packageName: string, maxResults = 100): Promise<ReviewItem[]> {
  return invoke('fetch_reviews', { packageName, maxResults });
}

export function testGoogleAuth(): Promise<boolean> {
  return invoke('test_google_auth', {});
}

// ---- The key-file path the core holds ----------------------------------------------------------
// Pushes are sent one after another, so the core ends up with the newest path whatever order it
// would answer overlapping ones in. Whatever asks Google Play about the stored key at start waits
// for that push rather than racing it; a push that changes the path tells the listeners.

interface PathPush {
  path: string;
  answer: Promise<null>;
}

let lastPush: PathPush | null = null;
let lastLandedPath: string | null = null;
const pathChangeListeners = new Set<(path: string) => void>();

export function setServiceAccountPath(path: string): Promise<null> {
  const previous = lastPush ? lastPush.answer.catch(() => null) : Promise.resolve(null);
  const answer = previous.then(() => invoke<null>('set_service_account_path', { path }));
  lastPush = { path, answer };
  answer.then(
    () => {
      if (lastLandedPath === path) return;
      lastLandedPath = path;
      for (const listener of [...pathChangeListeners]) listener(path);
    },
    () => undefined,
  );
  return answer;
}

/**
 * The answer to the newest push when it was of `path` (answered or still under way, accepted or
 * refused), else a new push of it: what start-up uses so the root view and the connection
 * indicator share one push.
 */
export function ensureServiceAccountPath(path: string): Promise<null> {
  return lastPush && lastPush.path === path ? lastPush.answer : setServiceAccountPath(path);
}

/** Calls `listener` whenever the core accepts a path other than the one it held; returns the remover. */
export function onServiceAccountPathChanged(listener: (path: string) => void): () => void {
  pathChangeListeners.add(listener);
  return () => pathChangeListeners.delete(listener);
}
