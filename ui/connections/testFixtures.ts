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

/**
 * Changes to a custom template that make a file's template unusable, each with the note that
 * names the refused field: colours a canvas cannot paint or that take their colour from where they
 * are painted, css texts that could name an image (some stopped by their characters, some only by
 * the functions they call), and an id a built-in template already has.
 */
export const refusedTemplateChanges: ReadonlyArray<[Record<string, unknown>, string]> = [
  [{ stops: [{ offset: 0, color: 'notacolour' }, { offset: 1, color: '#000' }] }, 'stops[0].color must be a colour, found "notacolour"'],
  [{ stops: [{ offset: 0, color: '#000' }, { offset: 1, color: 'inherit' }] }, 'stops[1].color must be a colour, found "inherit"'],
  [{ headlineColor: 'inherit' }, 'headlineColor must be a colour, found "inherit"'],
  [{ subtitleColor: 'rgb(1,2)' }, 'subtitleColor must be a colour, found "rgb(1,2)"'],
  [{ accentColor: 'hsl(999,.,.)' }, 'accentColor must be a colour, found "hsl(999,.,.)"'],
  [{ headlineColor: 'notacolour' }, 'headlineColor must be a colour, found "notacolour"'],
  [{ stops: [{ offset: 0, color: 'currentColor' }, { offset: 1, color: '#000' }] }, 'stops[0].color must be a colour, found "currentColor"'],
  [{ headlineColor: 'CurrentColor' }, 'headlineColor must be a colour, found "CurrentColor"'],
  [{ subtitleColor: 'currentcolor' }, 'subtitleColor must be a colour, found "currentcolor"'],
  [{ accentColor: 'CURRENTCOLOR' }, 'accentColor must be a colour, found "CURRENTCOLOR"'],
  [{ css: 'linear-gradient(160deg,#000 0%,#fff 100%),u\\72l(https://x.test/p.png)' }, 'css must be a gradient'],
  [{ css: 'image-set("https://x.test/p.png" 1x)' }, 'css must be a gradient'],
  [{ css: 'linear-gradient(160deg,#000 0%,#fff 100%), image-set(url(https://x.test/p.png) 1x)' }, 'css must be a gradient'],
  [{ css: 'linear-gradient(160deg,#000 0%,#fff 100%),url(//x.test/p.png)' }, 'css must be a gradient'],
  [{ css: 'linear-gradient(160deg,#000 0%,#fff 100%), URL(//x.test/p.png)' }, 'css must be a gradient'],
  [{ css: 'linear-gradient(160deg,#000 0%,#fff 100%),image-set(url(//x.test/p.png) 1x)' }, 'css must be a gradient'],
  [{ css: 'linear-gradient(160deg,element(#slide) 0%,#fff 100%)' }, 'css must be a gradient'],
  [{ id: 'bill-navy' }, 'id "bill-navy" is taken by a built-in template'],
];

/** `plugin:fs|read_text_file` answered from `files`; a missing file fails as the facility does. */
export function readTextFileAnswer(files: Map<string, string>, args: InvokeArgs): string {
  const text = files.get(String(args.path));
  if (text === undefined) throw `No such file: ${String(args.path)}`;
  return text;
}
