import { describe, expect, it } from 'vitest';
import {
  buildDraftDocument,
  defaultAssets,
  defaultRelease,
  listingLimits,
  playCategories,
  readDraftDocument,
  type DraftContent,
} from './listingDraft';
import { setupGuideSections, mergeDataSafety } from './setupGuide';
import { readWizardStateValue } from '../wizard/wizardState';

const content: DraftContent = {
  packageName: 'com.example.app',
  appName: 'Example',
  shortDescription: 'Short',
  fullDescription: 'Full',
  releaseNotes: 'Notes',
  category: 'TOOLS',
  contactEmail: 'a@b.io',
  contactPhone: '+1',
  contactWebsite: 'https://b.io',
  privacyPolicyUrl: 'https://b.io/p',
  assets: { iconPath: '/i.png', featureGraphicPath: '/f.png', screenshotPaths: ['/3.png', '/1.png', '/2.png'] },
  release: { aabPath: '/a.aab', track: 'production', rolloutPercentage: 35 },
};

describe('constant tables', () => {
  it('has the limits and the 49 categories, games last', () => {
    expect(listingLimits).toEqual({ appName: 30, shortDescription: 80, fullDescription: 4000, releaseNotes: 500 });
    expect(playCategories).toHaveLength(49);
    expect(playCategories[0]).toEqual({ id: 'ART_AND_DESIGN', name: 'Art & Design' });
    expect(playCategories[30]).toEqual({ id: 'VIDEO_PLAYERS', name: 'Video Players & Editors' });
    expect(playCategories.slice(32).every((c) => c.id.startsWith('GAME_'))).toBe(true);
    expect(new Set(playCategories.map((c) => c.id)).size).toBe(49);
  });
});

describe('the draft document', () => {
  it('writes the thirteen keys in order with an ISO save time', () => {
    const doc = buildDraftDocument(content, new Date(Date.UTC(2025, 0, 5, 15, 7, 9, 4)));
    expect(Object.keys(doc)).toEqual([
      'packageName', 'appName', 'shortDescription', 'fullDescription', 'releaseNotes', 'category',
      'contactEmail', 'contactPhone', 'contactWebsite', 'privacyPolicyUrl', 'assets', 'release', 'savedAt',
    ]);
    expect(doc.savedAt).toBe('2025-01-05T15:07:09.004Z');
    const text = JSON.stringify(doc);
    expect(text).toContain('"rolloutPercentage":35');
    expect(text).toContain('"screenshotPaths":["/3.png","/1.png","/2.png"]');
  });

  it('reads back what it wrote, screenshot order kept', () => {
    const doc = JSON.parse(JSON.stringify(buildDraftDocument(content, new Date())));
    const { content: back, savedAt } = readDraftDocument(doc, 'com.example.app');
    expect(back).toEqual(content);
    expect(savedAt).toBe(doc.savedAt);
  });

  it('fills missing parts with defaults', () => {
    const { content: back, savedAt } = readDraftDocument({ appName: 'Only a name' }, 'com.a.b');
    expect(back).toMatchObject({ packageName: 'com.a.b', appName: 'Only a name', fullDescription: '', category: '' });
    expect(back.assets).toEqual(defaultAssets);
    expect(back.release).toEqual(defaultRelease);
    expect(savedAt).toBeNull();
  });

  it('keeps the requested package even when the document names another', () => {
    const doc = buildDraftDocument({ ...content, packageName: 'com.other.app' }, new Date());
    expect(readDraftDocument(doc, 'com.example.app').content.packageName).toBe('com.example.app');
  });

  it.each([
    ['a text in place of a record', { assets: 'x', release: 7 }, defaultAssets, defaultRelease],
    [
      'wrong member types',
      { assets: { iconPath: 5, screenshotPaths: ['/a', 3, null, '/b'] }, release: { rolloutPercentage: '35', track: 9 } },
      { iconPath: '', featureGraphicPath: '', screenshotPaths: ['/a', '/b'] },
      defaultRelease,
    ],
    [
      'a rollout out of range',
      { release: { aabPath: '/x.aab', track: '', rolloutPercentage: 250 } },
      defaultAssets,
      { aabPath: '/x.aab', track: '', rolloutPercentage: 100 },
    ],
  ])('survives an imported document with %s', (_, doc, assets, release) => {
    const { content: back } = readDraftDocument(doc, 'com.a.b');
    expect(back.assets).toEqual(assets);
    expect(back.release).toEqual(release);
  });

  it('reads a document that is no object as empty', () => {
    expect(readDraftDocument(null, 'com.a.b').content.appName).toBe('');
    expect(readDraftDocument([1, 2], 'com.a.b').content.release).toEqual(defaultRelease);
  });
});

describe('wizard state for the setup guide', () => {
  // The db layer parses the stored text (and keeps one that does not parse); this reads its value.
  it.each([42, null, [1], 'text'])('refuses the stored value %j', (value) => {
    expect(() => readWizardStateValue(value)).toThrow('the stored state is not an object');
  });

  it('reads a stored object as it is', () => {
    expect(readWizardStateValue({ appBasics: { appType: 'game' } })).toEqual({ appBasics: { appType: 'game' } });
  });

  it('uses the wizard sections it has and defaults for the rest', () => {
    const s = setupGuideSections(
      { appBasics: { appType: 'game', appName: 'G' }, dataSafety: 'broken' },
      { appName: '', packageName: 'com.a.b', privacyPolicyUrl: 'https://a.b/p' },
    );
    expect(s.appBasics).toEqual({ appType: 'game', appName: 'G' });
    expect(s.dataSafety).toEqual({ collectsData: false, sharesData: false, dataTypes: [], encryptsInTransit: true, allowsDeletion: false });
    expect(s.targetAudience).toEqual({ targetAgeGroups: ['18+'], containsAds: false });
    expect(s.privacyPolicy).toEqual({ method: 'existing_url', existingUrl: 'https://a.b/p' });
    const d = setupGuideSections({}, { appName: '', packageName: 'com.a.b', privacyPolicyUrl: '' });
    expect(d.appBasics).toMatchObject({ appName: 'com.a.b', packageName: 'com.a.b', defaultLanguage: 'en-US' });
  });

  it('merges data-safety changes and keeps the other sections', () => {
    const state = { currentStep: 'done', dataSafety: { collectsData: false, dataTypes: [] } };
    expect(mergeDataSafety(state, { collectsData: true })).toEqual({
      currentStep: 'done',
      dataSafety: { collectsData: true, dataTypes: [] },
    });
  });
});
