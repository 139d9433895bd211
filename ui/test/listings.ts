// Store listings as the store page reader answers them, for the tests of the pages that show them.

import type { PublicListing } from '../api/types';

/** A listing that was read without error and says nothing beyond what the test gives it. */
export function publicListing(packageName: string, fields: Partial<PublicListing> = {}): PublicListing {
  return {
    packageName,
    appName: '',
    developer: '',
    description: '',
    rating: '',
    ratingCount: '',
    installs: '',
    category: '',
    lastUpdated: '',
    iconUrl: '',
    fetchError: null,
    ...fields,
  };
}
