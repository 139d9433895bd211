import { describe, expect, it } from 'vitest';
import { newDataTypeEntry, type DataTypeEntry } from '../dataSafetyTaxonomy';
import { wizardDraftDocument } from '../finishWizard';
import { defaultAppBasics, defaultPrivacyPolicy, defaultStoreListing, type PrivacyPolicy } from '../wizardState';
import {
  contentRatingAnswers,
  dataCollectionAnswers,
  dataUsageGroups,
  financialFeaturesAnswer,
  guideAppLabel,
  guidePrivacyPolicyUrl,
  guideRatingCategory,
  guideTargetAgeGroups,
  healthFeaturesAnswer,
  readDataTypeEntries,
  withTypeRemoved,
  withTypesAdded,
} from './guideValues';

const entry = (type: string, fields: Partial<DataTypeEntry> = {}): DataTypeEntry => ({ ...newDataTypeEntry(type), ...fields });

describe('derived values', () => {
  it.each([
    [{ method: 'existing_url', existingUrl: 'https://a.io/p', notionUrl: 'https://n.so/x' }, 'https://a.io/p'],
    [{ method: 'notion_auto', existingUrl: 'https://a.io/p', notionUrl: 'https://n.so/x' }, 'https://n.so/x'],
    [{ method: 'notion_auto', notionUrl: null }, ''],
    [{ method: 'existing_url' }, ''],
    [{ method: 'text_only', existingUrl: 'https://n.so/x', notionUrl: 'https://n.so/x', generatedText: 'Generated' }, ''],
    [{ method: 'text_only', notionUrl: null }, ''],
    [{}, ''],
    ['broken', ''],
  ])('privacy address of %j is %j', (policy, expected) => {
    expect(guidePrivacyPolicyUrl(policy)).toBe(expected);
  });

  it.each<[PrivacyPolicy, string]>([
    [{ ...defaultPrivacyPolicy, method: 'existing_url', existingUrl: ' https://a.io/p ', notionUrl: 'https://n.so/x' }, 'https://a.io/p'],
    [{ ...defaultPrivacyPolicy, method: 'notion_auto', existingUrl: 'https://n.so/x', notionUrl: 'https://n.so/x' }, 'https://n.so/x'],
    [{ ...defaultPrivacyPolicy, method: 'notion_auto', notionUrl: null }, ''],
    [{ ...defaultPrivacyPolicy, method: 'text_only', existingUrl: 'https://n.so/x', notionUrl: 'https://n.so/x', generatedText: 'Generated' }, ''],
  ])('the guide and the listing draft both give the address of %j as %j', (privacyPolicy, expected) => {
    const state = { appBasics: { ...defaultAppBasics, packageName: 'com.a' }, storeListing: defaultStoreListing, privacyPolicy };
    const draft = wizardDraftDocument(state, {}, new Date('2026-01-02T03:04:05Z'));
    expect(guidePrivacyPolicyUrl(privacyPolicy).trim()).toBe(expected);
    expect(draft.privacyPolicyUrl).toBe(expected);
  });

  it.each([
    [{ appType: 'game' }, 'Game'],
    [{ appType: 'app' }, 'All Other App Types'],
    [{}, 'All Other App Types'],
  ])('rating category of %j is %s', (basics, expected) => {
    expect(guideRatingCategory(basics)).toBe(expected);
  });

  it.each([
    [{ appName: 'Fit', packageName: 'com.fit' }, 'Fit'],
    [{ appName: '', packageName: 'com.fit' }, 'com.fit'],
    [{ appName: 7, packageName: 'com.fit' }, 'com.fit'],
  ])('app label of %j is %s', (basics, expected) => {
    expect(guideAppLabel(basics)).toBe(expected);
  });

  it.each([
    [{ targetAgeGroups: [] }, '18 and over'],
    [{ targetAgeGroups: ['13-15', '18+'] }, '13-15, 18+'],
    [{ targetAgeGroups: 5 }, '18 and over'],
    [{}, '18 and over'],
  ])('target age groups of %j read %s', (audience, expected) => {
    expect(guideTargetAgeGroups(audience)).toBe(expected);
  });
});

describe('card answers', () => {
  it('answers Yes when any one of a question’s fields is true', () => {
    const answers = contentRatingAnswers({ hasUserInteraction: true, hasLocationSharing: 'yes' }, { isNewsApp: true });
    expect(answers.map((a) => a.yes)).toEqual([false, true, false, false, false, false, false, false, true]);
    expect(answers[4].heading).toBe('Miscellaneous');
    expect(contentRatingAnswers(undefined, null).every((a) => !a.yes)).toBe(true);
  });

  it.each([
    [{ financialFeatures: [], noFinancialFeatures: true }, { none: true }],
    [{ financialFeatures: [] }, { none: true }],
    [{ financialFeatures: [], noFinancialFeatures: false }, { none: false, items: [] }],
    [{ financialFeatures: ['insurance', 'pay_by_goat'] }, { none: false, items: ['Insurance', 'pay_by_goat'] }],
  ])('financial features of %j', (dataSafety, expected) => {
    expect(financialFeaturesAnswer(dataSafety)).toEqual(expected);
  });

  it('shows health keys in their groups, in group order, and hides unknown keys', () => {
    expect(healthFeaturesAnswer({ healthFeatures: ['other_health', 'sleep_management', 'made_up', 'activity_fitness'] })).toEqual({
      none: false,
      groups: [
        { group: 'Health and fitness', labels: ['Activity and fitness', 'Sleep management'] },
        { group: 'Other', labels: ['Other'] },
      ],
    });
    expect(healthFeaturesAnswer({ healthFeatures: ['made_up'], noHealthFeatures: true })).toEqual({ none: false, groups: [] });
    expect(healthFeaturesAnswer({ noHealthFeatures: true })).toEqual({ none: true });
  });

  it.each([
    [{ noAccountCreation: true, accountCreationMethods: ['oauth'] }, { kind: 'none-allowed' }],
    [{ accountCreationMethods: ['oauth', 'magic_link'] }, { kind: 'methods', labels: ['OAuth', 'magic_link'] }],
    [{ accountCreationMethods: 'oauth' }, { kind: 'missing' }],
  ])('account creation of %j', (dataSafety, expected) => {
    expect(dataCollectionAnswers(dataSafety).accountCreation).toEqual(expected);
  });

  it.each([
    [{ allowsDeletion: false, dataDeleteWithoutAccount: 'yes' }, null],
    [{ allowsDeletion: true, dataDeleteWithoutAccount: 'yes' }, 'Yes'],
    [{ allowsDeletion: true, dataDeleteWithoutAccount: 'auto_90_days' }, 'No, but user data is automatically deleted within 90 days'],
    [{ allowsDeletion: true, dataDeleteWithoutAccount: 'no' }, 'No'],
    [{ allowsDeletion: true }, 'No'],
  ])('deletion without the account for %j', (dataSafety, expected) => {
    expect(dataCollectionAnswers(dataSafety).deletionWithoutAccount).toBe(expected);
  });
});

describe('Step 4 data usage', () => {
  it('takes each console type once, from its first matching entry, in taxonomy order', () => {
    const sms = entry('SMS', { purpose: 'App functionality' });
    const first = entry('Crash logs', { collectionPurposes: ['Analytics'] });
    const { groups, unmatched } = dataUsageGroups([
      entry('Diagnostics', { collected: false, shared: false }),
      first,
      entry('Crash logs', { collectionPurposes: ['Personalization'], shared: true }),
      sms,
      entry('User email', { shared: true, collected: false, sharingPurposes: ['Advertising or marketing'] }),
      entry('Call logs'),
      entry('Call logs'),
    ]);
    expect(groups.map((g) => [g.category, g.types.map((t) => t.type)])).toEqual([
      ['Personal info', ['Email address']],
      ['Messages', ['SMS or MMS']],
      ['App info and performance', ['Crash logs']],
    ]);
    const [email] = groups[0].types;
    expect(email).toMatchObject({ collectionPurposes: [], sharingPurposes: ['Advertising or marketing'] });
    expect(groups[1].types[0]).toMatchObject({ entry: sms, collectionPurposes: ['App functionality'] });
    expect(groups[2].types[0]).toMatchObject({ entry: first, collectionPurposes: ['Analytics'] });
    expect(unmatched).toEqual(['Call logs']);
  });

  it('has no groups when nothing is declared', () => {
    expect(dataUsageGroups([entry('Photos', { collected: false })])).toEqual({ groups: [], unmatched: [] });
  });
});

describe('stored data types', () => {
  it.each([
    ['x', []],
    [undefined, []],
    [[null, 5, { type: 'Photos' }, { noType: true }], [newDataTypeEntry('Photos')]],
  ])('reads %j', (dataTypes, expected) => {
    expect(readDataTypeEntries({ dataTypes })).toEqual(expected);
    expect(readDataTypeEntries('not a section')).toEqual([]);
  });

  it('adds only missing types and removes every entry of one type', () => {
    const shared = entry('Diagnostics', { shared: true });
    const added = withTypesAdded([shared], ['Crash logs', 'Diagnostics', 'App interactions']);
    expect(added).toEqual([shared, newDataTypeEntry('Crash logs'), newDataTypeEntry('App interactions')]);
    expect(withTypeRemoved([...added, entry('Diagnostics')], 'Diagnostics').map((e) => e.type)).toEqual(['Crash logs', 'App interactions']);
  });
});
