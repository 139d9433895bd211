import { describe, expect, it } from 'vitest';
import { isValidPackageName } from './packageName';
import {
  issueTabIndex,
  listingSnapshot,
  tabHeading,
  tabTitle,
  validateListing,
  type ListingSnapshot,
} from './validateListing';
import { defaultRemoteAssets } from './listingDraft';

const valid: ListingSnapshot = {
  appName: 'Quorvelle',
  packageName: 'com.morvaine.quorvelle',
  shortDescription: 'Plan your week in seconds.',
  fullDescription: 'x'.repeat(400),
  releaseNotes: '',
  category: '',
  contactEmail: 'dev@morvaine.com',
  contactPhone: '',
  contactWebsite: '',
  privacyPolicyUrl: 'https://morvaine.com/privacy',
  iconPath: '/img/icon.png',
  featureGraphicPath: '/img/feature.png',
  screenshotPaths: ['/a.png', '/b.png', '/c.png', '/d.png'],
  aabPath: '/app.aab',
  track: 'internal',
};

/** The issues of one field, as "severity: message". */
function issuesOf(patch: Partial<ListingSnapshot>, field: string): string[] {
  return validateListing({ ...valid, ...patch })
    .all.filter((i) => i.field === field)
    .map((i) => `${i.severity}: ${i.message}`);
}

describe('validateListing', () => {
  it('passes a complete draft with no issues', () => {
    const r = validateListing(valid);
    expect(r).toMatchObject({ isValid: true, errorCount: 0, warningCount: 0, all: [] });
  });

  it.each([
    ['empty', '', ['error: App name is required']],
    ['blanks only', '   ', ['error: App name is required']],
    ['25 characters', 'a'.repeat(25), []],
    ['26 characters', 'a'.repeat(26), ['warning: App name is close to the 30-character limit — shorter names rank better']],
    ['30 characters', 'a'.repeat(30), ['warning: App name is close to the 30-character limit — shorter names rank better']],
    ['31 characters', 'a'.repeat(31), ['error: App name exceeds 30 character limit (31/30)']],
    // An emoji outside the basic plane counts two, as Google Play counts it.
    ['15 emoji', '😀'.repeat(15), ['warning: App name is close to the 30-character limit — shorter names rank better']],
    ['16 emoji', '😀'.repeat(16), ['error: App name exceeds 30 character limit (32/30)']],
  ])('app name: %s', (_, appName, expected) => {
    expect(issuesOf({ appName }, 'appName')).toEqual(expected);
  });

  it.each([
    ['com.example.app', true],
    ['a.b', true],
    ['Com.Example2.App3', true],
    ['com.example_app', false],
    ['com.example-app', false],
    ['example', false],
    ['com.1example', false],
    ['com..example', false],
    ['.com.example', false],
    ['com.example.', false],
    ['com.exämple', false],
    [' com.example', false],
  ])('package name %j valid: %s', (packageName, ok) => {
    expect(isValidPackageName(packageName)).toBe(ok);
    expect(issuesOf({ packageName }, 'packageName')).toEqual(
      ok ? [] : ['error: Package name format is invalid (expected: com.example.app)'],
    );
  });

  it('requires a package name', () => {
    expect(issuesOf({ packageName: '' }, 'packageName')).toEqual(['error: Package name is required']);
  });

  it.each([
    ['short: empty', { shortDescription: ' ' }, 'shortDescription', ['error: Short description is required']],
    ['short: 80', { shortDescription: 's'.repeat(80) }, 'shortDescription', []],
    ['short: 81', { shortDescription: 's'.repeat(81) }, 'shortDescription', ['error: Short description exceeds 80 character limit (81/80)']],
    ['full: empty', { fullDescription: '' }, 'fullDescription', ['error: Full description is required']],
    ['full: 99', { fullDescription: 'f'.repeat(99) }, 'fullDescription', ['warning: Full description is very short — aim for 300+ characters for better ASO']],
    ['full: 100', { fullDescription: 'f'.repeat(100) }, 'fullDescription', []],
    ['full: 4000', { fullDescription: 'f'.repeat(4000) }, 'fullDescription', []],
    ['full: 4001', { fullDescription: 'f'.repeat(4001) }, 'fullDescription', ['error: Full description exceeds 4000 character limit (4001/4000)']],
    ['notes: empty', { releaseNotes: '' }, 'releaseNotes', []],
    ['notes: 500', { releaseNotes: 'n'.repeat(500) }, 'releaseNotes', []],
    ['notes: 501', { releaseNotes: 'n'.repeat(501) }, 'releaseNotes', ['error: Release notes exceed 500 character limit (501/500)']],
  ])('%s', (_, patch, field, expected) => {
    expect(issuesOf(patch, field)).toEqual(expected);
  });

  const remote = (iconCount: number, featureGraphicCount: number, screenshotCount: number) => ({
    iconCount,
    featureGraphicCount,
    screenshotCount,
  });

  it.each([
    ['no icon anywhere', { iconPath: '' }, 'icon', ['error: App icon (512×512) is required']],
    ['remote icon only', { iconPath: '', remoteAssets: remote(1, 0, 0) }, 'icon', []],
    ['remote feature graphic only', { featureGraphicPath: '', remoteAssets: remote(0, 1, 0) }, 'featureGraphic', []],
    ['no feature graphic', { featureGraphicPath: '' }, 'featureGraphic', ['error: Feature graphic (1024×500) is required']],
    ['no screenshots', { screenshotPaths: [] }, 'screenshots', ['error: At least 2 screenshots required (0 provided)']],
    ['one local while five remote', { screenshotPaths: ['/a.png'], remoteAssets: remote(0, 0, 5) }, 'screenshots', ['error: At least 2 screenshots required (1 provided)']],
    ['two local', { screenshotPaths: ['/a', '/b'] }, 'screenshots', ['warning: Google recommends 4-8 screenshots for best conversion']],
    ['three remote only', { screenshotPaths: [], remoteAssets: remote(0, 0, 3) }, 'screenshots', ['warning: Google recommends 4-8 screenshots for best conversion']],
    ['four local', { screenshotPaths: ['/a', '/b', '/c', '/d'] }, 'screenshots', []],
    ['nine local: no upper limit', { screenshotPaths: Array(9).fill('/s') }, 'screenshots', []],
  ])('assets: %s', (_, patch, field, expected) => {
    expect(issuesOf(patch, field)).toEqual(expected);
  });

  it('counts no remote image before the lookup has finished', () => {
    const snap = listingSnapshot({
      ...valid,
      assets: { iconPath: '', featureGraphicPath: '/f.png', screenshotPaths: ['/a', '/b', '/c', '/d'] },
      release: { aabPath: '/app.aab', track: 'internal', rolloutPercentage: 100 },
      remoteAssets: { ...defaultRemoteAssets, iconUrls: ['https://play/icon.png'], loaded: false },
    });
    expect(issuesOf(snap, 'icon')).toEqual(['error: App icon (512×512) is required']);
    const loaded = listingSnapshot({
      ...valid,
      assets: { iconPath: '', featureGraphicPath: '/f.png', screenshotPaths: [] },
      release: { aabPath: '/app.aab', track: 'internal', rolloutPercentage: 100 },
      remoteAssets: { iconUrls: ['i'], featureGraphicUrls: [], screenshotUrls: ['1', '2', '3', '4', '5'], loaded: true },
    });
    expect(loaded.remoteAssets).toEqual({ iconCount: 1, featureGraphicCount: 0, screenshotCount: 5 });
    expect(validateListing(loaded).all.map((i) => i.field)).not.toContain('icon');
  });

  it.each([
    ['email empty', { contactEmail: '' }, 'contactEmail', ['error: Contact email is required by Google Play']],
    ['email with blanks around', { contactEmail: '  dev@x.io ' }, 'contactEmail', []],
    ['email without dot', { contactEmail: 'dev@localhost' }, 'contactEmail', ['error: Contact email format is invalid']],
    ['email with inner blank', { contactEmail: 'de v@x.io' }, 'contactEmail', ['error: Contact email format is invalid']],
    ['email with two @', { contactEmail: 'a@b@c.io' }, 'contactEmail', ['error: Contact email format is invalid']],
    ['website empty', { contactWebsite: '' }, 'contactWebsite', []],
    ['website without scheme', { contactWebsite: 'morvaine.com' }, 'contactWebsite', ['warning: Website URL format is invalid']],
    ['website http', { contactWebsite: 'http://morvaine.com' }, 'contactWebsite', []],
    ['website without dot', { contactWebsite: 'https://localhost' }, 'contactWebsite', ['warning: Website URL format is invalid']],
    ['privacy empty', { privacyPolicyUrl: ' ' }, 'privacyPolicyUrl', ['error: Privacy policy URL is required']],
    ['privacy without scheme', { privacyPolicyUrl: 'morvaine.com' }, 'privacyPolicyUrl', ['error: Privacy policy URL format is invalid']],
    ['privacy ftp', { privacyPolicyUrl: 'ftp://morvaine.com/p' }, 'privacyPolicyUrl', ['error: Privacy policy URL format is invalid']],
    ['privacy with path and query', { privacyPolicyUrl: 'https://a.b/privacy?x=1' }, 'privacyPolicyUrl', []],
  ])('contact: %s', (_, patch, field, expected) => {
    expect(issuesOf(patch, field)).toEqual(expected);
  });

  it('warns only about a missing bundle or track', () => {
    const r = validateListing({ ...valid, aabPath: '', track: '' });
    expect(r.isValid).toBe(true);
    expect(r.warnings.map((w) => w.message)).toEqual([
      'No AAB bundle selected — required for new releases',
      'No release track selected',
    ]);
  });

  it('keeps rule order in `all` and splits errors from warnings', () => {
    const r = validateListing({
      ...valid,
      appName: 'a'.repeat(27),
      packageName: 'bad',
      fullDescription: 'short',
      screenshotPaths: ['/a'],
      contactWebsite: 'nope',
      aabPath: '',
    });
    expect(r.all.map((i) => `${i.severity}:${i.field}:${i.tab}`)).toEqual([
      'warning:appName:basic-info',
      'error:packageName:basic-info',
      'warning:fullDescription:descriptions',
      'error:screenshots:assets',
      'warning:contactWebsite:basic-info',
      'warning:aabPath:release',
    ]);
    expect(r).toMatchObject({ isValid: false, errorCount: 2, warningCount: 4 });
    expect(r.errors.map((e) => e.field)).toEqual(['packageName', 'screenshots']);
  });

  it('does not test category or phone', () => {
    expect(validateListing({ ...valid, category: '???', contactPhone: 'not a phone' }).all).toEqual([]);
  });
});

describe('issue tabs', () => {
  it.each([
    ['basic-info', 0],
    ['descriptions', 1],
    ['assets', 2],
    ['release', 3],
    ['review', 0],
    ['constructor', 0],
    ['', 0],
  ])('%j → %i', (tab, index) => {
    expect(issueTabIndex(tab)).toBe(index);
  });

  it('names tabs for headings and rows', () => {
    expect(tabHeading('basic-info')).toBe('BASIC INFO');
    expect(tabTitle('basic-info')).toBe('Basic Info');
    expect(tabTitle('assets')).toBe('Assets');
  });
});
