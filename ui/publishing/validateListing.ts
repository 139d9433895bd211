// Pre-publish check of a listing draft against Google Play's limits and our own quality rules.

import { formatWhole } from '../api/figures';
import { listingLimits, type DraftContent, type RemoteAssets } from './listingDraft';
import { isValidPackageName } from './packageName';

export type IssueTab = 'basic-info' | 'descriptions' | 'assets' | 'release';
export type IssueSeverity = 'error' | 'warning';

export interface ValidationIssue {
  field: string;
  tab: IssueTab;
  message: string;
  severity: IssueSeverity;
}

export interface ValidationResult {
  isValid: boolean;
  errors: ValidationIssue[];
  warnings: ValidationIssue[];
  all: ValidationIssue[];
  errorCount: number;
  warningCount: number;
}

export interface RemoteAssetCounts {
  iconCount: number;
  featureGraphicCount: number;
  screenshotCount: number;
}

export interface ListingSnapshot {
  appName: string;
  packageName: string;
  shortDescription: string;
  fullDescription: string;
  releaseNotes: string;
  category: string;
  contactEmail: string;
  contactPhone: string;
  contactWebsite: string;
  privacyPolicyUrl: string;
  iconPath: string;
  featureGraphicPath: string;
  screenshotPaths: string[];
  aabPath: string;
  track: string;
  /** Present only once the lookup of the images already on Google Play has finished. */
  remoteAssets?: RemoteAssetCounts;
}

export const issueTabOrder: readonly IssueTab[] = ['basic-info', 'descriptions', 'assets', 'release'];

const tabIndexes: Record<string, number> = { 'basic-info': 0, descriptions: 1, assets: 2, release: 3 };

/** Editor tab index of an issue's tab key; an unknown key opens the first tab. */
export function issueTabIndex(tab: string): number {
  return Object.prototype.hasOwnProperty.call(tabIndexes, tab) ? tabIndexes[tab] : 0;
}

/** "basic-info" → "BASIC INFO" (group headings). */
export function tabHeading(tab: string): string {
  return tab.replace(/-/g, ' ').toUpperCase();
}

/** "basic-info" → "Basic Info" (issue rows). */
export function tabTitle(tab: string): string {
  return tab
    .replace(/-/g, ' ')
    .split(' ')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ');
}

export interface DraftLike extends DraftContent {
  remoteAssets: RemoteAssets;
}

export function listingSnapshot(draft: DraftLike): ListingSnapshot {
  const { assets, release, remoteAssets } = draft;
  return {
    appName: draft.appName,
    packageName: draft.packageName,
    shortDescription: draft.shortDescription,
    fullDescription: draft.fullDescription,
    releaseNotes: draft.releaseNotes,
    category: draft.category,
    contactEmail: draft.contactEmail,
    contactPhone: draft.contactPhone,
    contactWebsite: draft.contactWebsite,
    privacyPolicyUrl: draft.privacyPolicyUrl,
    iconPath: assets.iconPath,
    featureGraphicPath: assets.featureGraphicPath,
    screenshotPaths: assets.screenshotPaths,
    aabPath: release.aabPath,
    track: release.track,
    remoteAssets: remoteAssets.loaded
      ? {
          iconCount: remoteAssets.iconUrls.length,
          featureGraphicCount: remoteAssets.featureGraphicUrls.length,
          screenshotCount: remoteAssets.screenshotUrls.length,
        }
      : undefined,
  };
}

const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
// Only the beginning is anchored: anything may follow the host's first dot.
const webAddressPattern = /^https?:\/\/.+\..+/;

function isEmpty(value: string): boolean {
  return value.trim() === '';
}

export function validateListing(s: ListingSnapshot): ValidationResult {
  const all: ValidationIssue[] = [];
  const add = (field: string, tab: IssueTab, severity: IssueSeverity, message: string) =>
    all.push({ field, tab, severity, message });

  // 1. App name
  if (isEmpty(s.appName)) add('appName', 'basic-info', 'error', 'App name is required');
  else if (s.appName.length > listingLimits.appName)
    add('appName', 'basic-info', 'error', `App name exceeds 30 character limit (${s.appName.length}/30)`);
  else if (s.appName.length > 25)
    add(
      'appName',
      'basic-info',
      'warning',
      'App name is close to the 30-character limit — shorter names rank better',
    );

  // 2. Package name
  if (isEmpty(s.packageName)) add('packageName', 'basic-info', 'error', 'Package name is required');
  else if (!isValidPackageName(s.packageName))
    add('packageName', 'basic-info', 'error', 'Package name format is invalid (expected: com.example.app)');

  // 3. Descriptions and release notes
  if (isEmpty(s.shortDescription))
    add('shortDescription', 'descriptions', 'error', 'Short description is required');
  else if (s.shortDescription.length > listingLimits.shortDescription)
    add(
      'shortDescription',
      'descriptions',
      'error',
      `Short description exceeds 80 character limit (${s.shortDescription.length}/80)`,
    );

  if (isEmpty(s.fullDescription))
    add('fullDescription', 'descriptions', 'error', 'Full description is required');
  else if (s.fullDescription.length > listingLimits.fullDescription)
    add(
      'fullDescription',
      'descriptions',
      'error',
      `Full description exceeds 4000 character limit (${s.fullDescription.length}/4000)`,
    );
  else if (s.fullDescription.length < 100)
    add(
      'fullDescription',
      'descriptions',
      'warning',
      'Full description is very short — aim for 300+ characters for better ASO',
    );

  if (!isEmpty(s.releaseNotes) && s.releaseNotes.length > listingLimits.releaseNotes)
    add(
      'releaseNotes',
      'descriptions',
      'error',
      `Release notes exceed 500 character limit (${s.releaseNotes.length}/500)`,
    );

  // 4. Graphics: local files replace the remote ones when published, so they never add up.
  const remote = s.remoteAssets;
  if (isEmpty(s.iconPath) && !(remote && remote.iconCount > 0))
    add('icon', 'assets', 'error', 'App icon (512×512) is required');
  if (isEmpty(s.featureGraphicPath) && !(remote && remote.featureGraphicCount > 0))
    add('featureGraphic', 'assets', 'error', 'Feature graphic (1024×500) is required');
  const screenshotCount =
    s.screenshotPaths.length > 0 ? s.screenshotPaths.length : (remote?.screenshotCount ?? 0);
  if (screenshotCount < 2)
    add('screenshots', 'assets', 'error', `At least 2 screenshots required (${formatWhole(screenshotCount)} provided)`);
  else if (screenshotCount <= 3)
    add('screenshots', 'assets', 'warning', 'Google recommends 4-8 screenshots for best conversion');

  // 5. Contact details
  if (isEmpty(s.contactEmail))
    add('contactEmail', 'basic-info', 'error', 'Contact email is required by Google Play');
  else if (!emailPattern.test(s.contactEmail.trim()))
    add('contactEmail', 'basic-info', 'error', 'Contact email format is invalid');
  if (!isEmpty(s.contactWebsite) && !webAddressPattern.test(s.contactWebsite.trim()))
    add('contactWebsite', 'basic-info', 'warning', 'Website URL format is invalid');

  // 6. Privacy policy: required by Google Play even though a publish does not send it.
  if (isEmpty(s.privacyPolicyUrl))
    add('privacyPolicyUrl', 'basic-info', 'error', 'Privacy policy URL is required');
  else if (!webAddressPattern.test(s.privacyPolicyUrl.trim()))
    add('privacyPolicyUrl', 'basic-info', 'error', 'Privacy policy URL format is invalid');

  // 7. Release
  if (isEmpty(s.aabPath))
    add('aabPath', 'release', 'warning', 'No AAB bundle selected — required for new releases');
  if (isEmpty(s.track)) add('track', 'release', 'warning', 'No release track selected');

  const errors = all.filter((i) => i.severity === 'error');
  const warnings = all.filter((i) => i.severity === 'warning');
  return {
    isValid: errors.length === 0,
    errors,
    warnings,
    all,
    errorCount: errors.length,
    warningCount: warnings.length,
  };
}
