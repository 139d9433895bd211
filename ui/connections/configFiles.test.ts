import { describe, expect, it } from 'vitest';
import {
  buildProfileFile,
  buildTeamConfigFile,
  configFileText,
  defaultExportOptions,
  profileExportMessage,
  teamConfigFileName,
  teamExportMessage,
  type ExportOptions,
  type ExportSource,
} from './configFiles';
import { sampleDraft as draft } from './testFixtures';

const source: ExportSource = {
  settings: {
    developerName: 'Morvaine LLC',
    developerEmail: 'dev@example.com',
    developerWebsite: 'https://example.com',
    developerPhone: '+1 555-555-5555',
    approvalRequired: true,
    appendWebsiteToDesc: false,
    brandVoice: 'casual',
    geminiRpdLimit: 250,
    geminiApiKey: 'gem-key',
    notionToken: 'notion-token',
    notionPageId: 'page-1',
    googlePlayServiceAccountPath: '/home/dev/key.json',
  },
  apps: [
    { packageName: 'com.example.notes', appName: 'Notes', draft },
    { packageName: 'com.example.timer', appName: 'Timer' },
  ],
  reports: [
    { title: 'Idea', description: 'd', category: 'TOOLS', reportType: 'market', data: '{"a":1}' },
  ],
  templates: [{ id: 'custom-1', name: 'Mine' }],
};

const allOff: ExportOptions = { includeKeys: false, includeReports: false, includeTemplates: false };
const allOn: ExportOptions = { includeKeys: true, includeReports: true, includeTemplates: true };
const exportedAt = '2024-05-02T08:30:00.123Z';

const baseKeys = [
  'developerName',
  'developerEmail',
  'developerWebsite',
  'developerPhone',
  'approvalRequired',
  'appendWebsiteToDesc',
  'brandVoice',
  'geminiRpdLimit',
  'apps',
];
const keyKeys = ['geminiApiKey', 'notionToken', 'notionPageId', 'googlePlayServiceAccountPath'];

describe('profile and team config files', () => {
  it.each([
    ['profile, every option off', () => buildProfileFile(source, allOff, exportedAt),
      ['version', 'exportedAt', ...baseKeys]],
    ['profile, every option on', () => buildProfileFile(source, allOn, exportedAt),
      ['version', 'exportedAt', ...baseKeys, ...keyKeys, 'prebuildReports', 'screenshotTemplates']],
    ['team, every option off', () => buildTeamConfigFile(source, allOff, 'Acme', false),
      ['version', 'teamName', ...baseKeys]],
    ['team, keys only', () => buildTeamConfigFile(source, { ...allOff, includeKeys: true }, 'Acme', false),
      ['version', 'teamName', ...baseKeys, ...keyKeys]],
  ])('%s has exactly its keys in order', (_name, build, keys) => {
    expect(Object.keys(build())).toEqual(keys);
  });

  it('takes the values from the settings and marks the version', () => {
    const file = buildProfileFile(source, allOff, exportedAt);
    expect(file).toMatchObject({
      version: '1.3.0',
      exportedAt,
      developerName: 'Morvaine LLC',
      approvalRequired: true,
      brandVoice: 'casual',
      geminiRpdLimit: 250,
    });
    // Only an app with a draft carries one, unchanged.
    expect(file.apps).toEqual([
      { packageName: 'com.example.notes', appName: 'Notes', draft },
      { packageName: 'com.example.timer', appName: 'Timer' },
    ]);
  });

  it('writes the team checkbox, not the setting, and names an unnamed team', () => {
    const file = buildTeamConfigFile(source, allOff, '  ', false);
    expect(file.teamName).toBe('My Team');
    expect(file.approvalRequired).toBe(false);
  });

  it('leaves the optional lists out when there is nothing to put in them', () => {
    const empty = { ...source, reports: [], templates: [] };
    const file = buildProfileFile(empty, allOn, exportedAt);
    expect(file).not.toHaveProperty('prebuildReports');
    expect(file).not.toHaveProperty('screenshotTemplates');
  });

  it('defaults to keys off, reports and templates on', () => {
    expect(defaultExportOptions).toEqual({ includeKeys: false, includeReports: true, includeTemplates: true });
  });

  it('is written as JSON with two-space indentation', () => {
    const text = configFileText(buildTeamConfigFile(source, allOff, 'Acme', true));
    expect(text.split('\n').slice(0, 3)).toEqual(['{', '  "version": "1.3.0",', '  "teamName": "Acme",']);
  });

  it.each([
    ['profile, nothing optional', profileExportMessage(buildProfileFile({ ...source, apps: [] }, allOff, exportedAt)),
      'Profile exported successfully.'],
    ['profile, everything', profileExportMessage(buildProfileFile(source, allOn, exportedAt)),
      'Profile exported successfully. Includes API keys & service account, 1 app draft(s), 1 prebuild report(s), 1 screenshot template(s).'],
    ['team, nothing optional', teamExportMessage(buildTeamConfigFile(source, allOff, 'A', false)),
      'Team config exported. Share this file with team members.'],
    ['team, everything', teamExportMessage(buildTeamConfigFile(source, allOn, 'A', false)),
      'Team config exported. Includes API keys, 1 prebuild report(s), 1 screenshot template(s). Share this file with team members.'],
  ])('export message: %s', (_name, message, expected) => {
    expect(message).toBe(expected);
  });

  it.each([
    ['', 'team-config.json'],
    ['Morvaine LLC', 'Morvaine LLC-config.json'],
    ['a/b', 'a-b-config.json'],
  ])('team file name for %j is %j', (name, expected) => {
    expect(teamConfigFileName(name)).toBe(expected);
  });
});
