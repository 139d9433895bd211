// Listing drafts for the editor's tests.

/** A draft that passes every pre-publish check, warnings included; set it into the draft store. */
export const publishableDraft = {
  packageName: 'com.example.app',
  appName: 'Example',
  shortDescription: 'Short',
  fullDescription: 'f'.repeat(300),
  contactEmail: 'a@b.io',
  privacyPolicyUrl: 'https://b.io/p',
  assets: { iconPath: '/i.png', featureGraphicPath: '/f.png', screenshotPaths: ['/1', '/2', '/3', '/4'] },
  release: { aabPath: '/a.aab', track: 'internal', rolloutPercentage: 100 },
};
