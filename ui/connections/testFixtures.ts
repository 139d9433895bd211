// Files and shell answers shared by the connections tests: one listing draft document, one team
// config and one custom screenshot template as Kestrava writes them, and the file facility's read
// answer over a map of files.

import type { InvokeArgs } from '../shell/invoke';

/** A complete, valid listing draft document of com.example.notes. */
export const sampleDraft = {
  packageName: 'com.example.notes',
  appName: 'Notes',
  shortDescription: 'Short',
  fullDescription: 'Full',
  releaseNotes: '',
  category: 'PRODUCTIVITY',
  contactEmail: 'dev@example.com',
  contactPhone: '',
  contactWebsite: '',
  privacyPolicyUrl: '',
  assets: { iconPath: '', featureGraphicPath: '', screenshotPaths: ['/a.png'] },
  release: { aabPath: '', track: 'beta', rolloutPercentage: 100 },
  savedAt: '2024-05-01T10:00:00.000Z',
};

/** A team config of team "Acme" with one app and publish approval required. */
export const sampleTeamConfig = {
  version: '1.3.0',
  teamName: 'Acme',
  developerName: 'Acme Apps',
  developerEmail: 'team@acme.test',
  developerWebsite: '',
  developerPhone: '',
  approvalRequired: true,
  appendWebsiteToDesc: false,
  brandVoice: 'technical',
  geminiRpdLimit: 1000,
  apps: [{ packageName: 'com.example.notes', appName: 'Notes' }],
};

/** A custom screenshot template as an exported file carries it, valid in every field. */
export const sampleTemplate = {
  id: 'custom-1',
  name: 'Mine',
  stops: [
    { offset: 0, color: '#112233' },
    { offset: 1, color: '#445566' },
  ],
  css: 'linear-gradient(160deg,#112233 0%,#445566 100%)',
  headlineColor: '#ffffff',
  subtitleColor: 'rgba(255,255,255,0.6)',
  phoneFrame: 'light',
  layoutStyle: 'billboard',
  accentColor: '#00FFAA',
  isCustom: true,
};

/** `plugin:fs|read_text_file` answered from `files`; a missing file fails as the facility does. */
export function readTextFileAnswer(files: Map<string, string>, args: InvokeArgs): string {
  const text = files.get(String(args.path));
  if (text === undefined) throw `No such file: ${String(args.path)}`;
  return text;
}
