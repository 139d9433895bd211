import { describe, expect, it, vi } from 'vitest';
import { exportDateText, importConfigFile, type ImportMode, type ImportTargets } from './configImport';
import { parseConfigText, readConfigFile } from './configValidation';
import { sampleDraft as goodDraft, sampleTeamConfig as team, sampleTemplate as goodTemplate } from './testFixtures';

const categoryIds = ['PRODUCTIVITY', 'TOOLS'];
const options = { categoryIds };

/** Records every write an import makes, in order; `fail` names the writes that reject. */
function recorder(stored: unknown[] = [], fail: Partial<Record<string, (arg: string) => boolean>> = {}) {
  const writes: unknown[][] = [];
  let templates = stored;
  const step = (name: string, arg: string, ...rest: unknown[]) => {
    writes.push([name, arg, ...rest]);
    if (fail[name]?.(arg)) return Promise.reject(new Error(`${name} failed`));
    return Promise.resolve();
  };
  const targets: ImportTargets = {
    save: (update) => step('save', '', update),
    setServiceAccountPath: (path) => step('setServiceAccountPath', path),
    addApp: (pkg, name, isNew) => step('addApp', pkg, name, isNew),
    saveDraft: (pkg, draft) => step('saveDraft', pkg, draft),
    savePrebuildReport: (title, description, category, reportType, data) =>
      step('savePrebuildReport', title, description, category, reportType, data),
    updateTemplates: (make) => {
      const list = make(templates);
      if (list === null) return { keptUnder: null };
      writes.push(['saveTemplates', list.length]);
      if (fail.saveTemplates?.('')) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      templates = list;
      return { keptUnder: null };
    },
  };
  return { targets, writes, templates: () => templates };
}


const profile = {
  version: '1.3.0',
  exportedAt: '2024-05-02T08:30:00.123Z',
  developerName: 'Solo Dev',
  developerEmail: 'solo@example.test',
  developerWebsite: 'https://solo.test',
  developerPhone: '',
  approvalRequired: false,
  appendWebsiteToDesc: true,
  brandVoice: 'playful',
  geminiRpdLimit: 0,
  apps: [],
};

async function run(file: unknown, mode: ImportMode, rec = recorder()) {
  const outcome = await importConfigFile(file, mode, rec.targets, options);
  return { ...outcome, writes: rec.writes, rec };
}

function savedUpdate(writes: unknown[][]) {
  return writes.find((w) => w[0] === 'save')?.[2] as Record<string, unknown>;
}

describe('which file each import accepts', () => {
  it.each<[string, unknown, ImportMode, string]>([
    ['a profile without exportedAt', { version: '1.3.0', developerName: 'x' }, 'profile',
      'Invalid profile file — missing version or exportedAt.'],
    ['a profile without version', { exportedAt: profile.exportedAt }, 'profile',
      'Invalid profile file — missing version or exportedAt.'],
    ['a team file without teamName', { ...profile }, 'team',
      'Invalid team config — missing version or teamName.'],
    ['a file of neither kind', { version: '1.3.0', apps: [] }, 'join',
      'Invalid file — not a team config or settings profile. Expected a JSON file exported from Kestrava.'],
    ['a JSON list', [team], 'join',
      'Invalid file — not a team config or settings profile. Expected a JSON file exported from Kestrava.'],
    ['a team name that is not text', { ...team, teamName: 7 }, 'team',
      'Invalid team config — missing version or teamName.'],
    ['a profile without version, joined', { ...profile, version: undefined }, 'join',
      'Invalid config file — missing version field.'],
    ['a team file with an empty version, joined', { ...team, version: '' }, 'join',
      'Invalid config file — missing version field.'],
  ])('refuses %s, writing nothing', async (_name, file, mode, message) => {
    const rec = recorder();
    await expect(importConfigFile(file, mode, rec.targets, options)).rejects.toThrow(message);
    expect(rec.writes).toEqual([]);
  });

  it('takes any non-empty version and a file that is both kinds', async () => {
    const { message } = await run({ ...team, ...profile, teamName: 'Acme', version: 2 }, 'join');
    expect(message).toMatch(/^Joined team "Acme"\. Developer info synced\./);
    await expect(run({ ...profile, teamName: 'Acme' }, 'profile')).resolves.toBeTruthy();
  });

  it('reads a file with a byte-order mark and reports a damaged one with the parser\'s text', () => {
    expect(parseConfigText('\ufeff{"version":"1.3.0"}')).toEqual({ version: '1.3.0' });
    expect(() => parseConfigText('{"version": ')).toThrow(SyntaxError);
  });
});

describe('joining from onboarding', () => {
  it('reports a team with one app and approval required', async () => {
    const { message, writes } = await run(team, 'join');
    expect(message).toBe(
      'Joined team "Acme". Developer info synced. 1 app(s) imported. Publish approval required.',
    );
    expect(writes.map((w) => w[0])).toEqual(['save', 'addApp']);
    expect(writes[1]).toEqual(['addApp', 'com.example.notes', 'Notes', false]);
  });

  it('applies only the join keys of a team file', async () => {
    const { writes, message } = await run(
      { ...team, approvalRequired: false, geminiApiKey: 'k', notionToken: 't' },
      'join',
    );
    // No keys from a team file, no brand voice or limit: those belong to the Collaboration imports.
    expect(savedUpdate(writes)).toEqual({
      onboardingComplete: true,
      developerName: 'Acme Apps',
      developerEmail: 'team@acme.test',
      approvalRequired: false,
    });
    expect(message).not.toContain('API keys applied.');
    expect(message).not.toContain('Publish approval required.');
  });

  it('applies a profile\'s keys, but not its approval choice or its drafts', async () => {
    const file = {
      ...profile,
      approvalRequired: true,
      geminiApiKey: 'gem',
      notionToken: '',
      googlePlayServiceAccountPath: '/k.json',
      apps: [{ packageName: 'com.example.notes', appName: '', draft: goodDraft }],
    };
    const { writes, message } = await run(file, 'join');
    expect(savedUpdate(writes)).toEqual({
      onboardingComplete: true,
      developerName: 'Solo Dev',
      developerEmail: 'solo@example.test',
      developerWebsite: 'https://solo.test',
      geminiApiKey: 'gem',
    });
    expect(writes.map((w) => w[0])).toEqual(['save', 'addApp']);
    expect(writes[1]).toEqual(['addApp', 'com.example.notes', 'com.example.notes', false]);
    expect(message).toBe(
      'Joined settings profile. Developer info synced. 1 app(s) imported. API keys applied.',
    );
  });
});

describe('Collaboration imports', () => {
  it('restores a profile: settings, key path, apps with drafts, reports, templates', async () => {
    const file = {
      ...profile,
      geminiApiKey: 'gem',
      googlePlayServiceAccountPath: '/home/dev/key.json',
      apps: [
        { packageName: 'com.example.notes', appName: 'Notes', draft: goodDraft },
        { packageName: 'com.example.timer', appName: 'Timer' },
      ],
      prebuildReports: [
        { title: 'T', description: 'D', category: 'TOOLS', reportType: 'ideas', data: '{"ideas":[]}' },
      ],
      screenshotTemplates: [goodTemplate],
    };
    const { writes, message, rec } = await run(file, 'profile');
    expect(writes.map((w) => w[0])).toEqual([
      'save', 'setServiceAccountPath', 'addApp', 'saveDraft', 'addApp', 'savePrebuildReport', 'saveTemplates',
    ]);
    expect(savedUpdate(writes)).toEqual({
      onboardingComplete: true,
      developerName: 'Solo Dev',
      developerEmail: 'solo@example.test',
      developerWebsite: 'https://solo.test',
      geminiApiKey: 'gem',
      googlePlayServiceAccountPath: '/home/dev/key.json',
      brandVoice: 'playful',
      approvalRequired: false,
      appendWebsiteToDesc: true,
    });
    expect(writes[3]).toEqual(['saveDraft', 'com.example.notes', goodDraft]);
    expect(writes[5]).toEqual(['savePrebuildReport', 'T', 'D', 'TOOLS', 'ideas', { ideas: [] }]);
    expect(rec.templates()).toEqual([goodTemplate]);
    expect(message).toBe(
      `Imported profile from ${exportDateText(profile.exportedAt)}. Developer info updated. API keys applied. ` +
        'Service account path restored — verify it exists on this machine. 2 app(s) imported. ' +
        '1 listing draft(s) restored. 1 prebuild report(s) imported. 1 screenshot template(s) imported.',
    );
  });

  it('shows the export date in the local date format, or the text when it is no date', () => {
    expect(exportDateText('2024-05-02T08:30:00.123Z')).toBe(new Date(Date.UTC(2024, 4, 2, 8, 30)).toLocaleDateString());
    expect(exportDateText('last week')).toBe('last week');
  });

  it('leaves approval unchanged when a profile does not carry it', async () => {
    const { approvalRequired: _dropped, ...without } = profile;
    const { writes } = await run(without, 'profile');
    expect(savedUpdate(writes)).not.toHaveProperty('approvalRequired');
  });

  it('joins a team: developer fields as they stand, keys and path when non-empty', async () => {
    const file = { ...team, geminiApiKey: 'gem', notionToken: '', googlePlayServiceAccountPath: '/k.json' };
    const { writes, message } = await run(file, 'team');
    expect(savedUpdate(writes)).toEqual({
      onboardingComplete: true,
      developerName: 'Acme Apps',
      developerEmail: 'team@acme.test',
      developerWebsite: '',
      developerPhone: '',
      approvalRequired: true,
      appendWebsiteToDesc: false,
      brandVoice: 'technical',
      geminiRpdLimit: 1000,
      geminiApiKey: 'gem',
      googlePlayServiceAccountPath: '/k.json',
    });
    expect(message).toBe(
      'Joined team "Acme". Developer info synced. Service account path restored — verify it exists on this machine. ' +
        '1 app(s) imported. API keys applied. Publish approval required.',
    );
  });

  it('keeps the stored value of a team field the file lacks', async () => {
    const { developerPhone: _p, approvalRequired: _a, ...partial } = team;
    const { writes } = await run(partial, 'team');
    const update = savedUpdate(writes);
    expect(update).not.toHaveProperty('developerPhone');
    expect(update).not.toHaveProperty('approvalRequired');
  });

  it('adds only templates whose id is not stored yet, and counts only those', async () => {
    const stored = [{ ...goodTemplate, name: 'Already here' }];
    const other = { ...goodTemplate, id: 'custom-2' };
    const rec = recorder(stored);
    const { message } = await run({ ...profile, screenshotTemplates: [goodTemplate, other, other] }, 'profile', rec);
    expect(rec.templates()).toEqual([stored[0], other]);
    expect(message).toContain(' 1 screenshot template(s) imported.');

    // A second import of the same file adds nothing and writes no templates.
    const again = await run({ ...profile, screenshotTemplates: [goodTemplate, other] }, 'profile', rec);
    expect(again.message).not.toContain('template');
  });

  it.each<[ImportMode, object]>([
    ['profile', profile],
    ['team', team],
    ['join', team],
  ])('a %s import reports templates that local storage refused and does not count them', async (mode, base) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const rec = recorder([], { saveTemplates: () => true });
    const { message } = await run({ ...base, screenshotTemplates: [goodTemplate] }, mode, rec);
    expect(rec.writes.map((w) => w[0])).toContain('saveTemplates');
    expect(rec.templates()).toEqual([]);
    expect(message).toContain(' 1 screenshot template(s) could not be saved: The quota has been exceeded.');
    expect(message).not.toContain('template(s) imported');
    vi.restoreAllMocks();
  });

  it('stops at a failing settings save, writing nothing else', async () => {
    const rec = recorder([], { save: () => true });
    await expect(run(team, 'team', rec)).rejects.toThrow('save failed');
    expect(rec.writes.map((w) => w[0])).toEqual(['save']);
  });

  it('skips an item whose write fails and does not count it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const rec = recorder([], {
      addApp: (pkg) => pkg === 'com.example.bad',
      setServiceAccountPath: () => true,
      saveDraft: () => true,
    });
    const file = {
      ...team,
      googlePlayServiceAccountPath: '/gone.json',
      apps: [
        { packageName: 'com.example.bad', appName: 'Bad', draft: { ...goodDraft, packageName: 'com.example.bad' } },
        { packageName: 'com.example.notes', appName: 'Notes', draft: goodDraft },
      ],
    };
    const { message } = await run(file, 'team', rec);
    expect(message).toContain(' 1 app(s) imported.');
    expect(message).not.toContain('draft');
    // No draft is written for an app that could not be added.
    expect(rec.writes.filter((w) => w[0] === 'saveDraft').map((w) => w[1])).toEqual(['com.example.notes']);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });
});

describe('values nested 20,000 deep', () => {
  const deepText = '['.repeat(20_000) + ']'.repeat(20_000);
  const deep = () => parseConfigText(deepText);

  it.each<[string, () => Record<string, unknown>, RegExp]>([
    ['brandVoice', () => ({ brandVoice: deep() }), /^Ignored brandVoice a list nested too deeply: expected one of /],
    ['geminiRpdLimit', () => ({ geminiRpdLimit: deep() }), /^Ignored geminiRpdLimit a list nested too deeply: /],
    ['developerName', () => ({ developerName: deep() }), /^Ignored developerName: expected text, found a list\.$/],
    ['approvalRequired', () => ({ approvalRequired: deep() }), /^Ignored approvalRequired: /],
    ['apps', () => ({ apps: deep() }), /^App 1 ignored: expected an object, found a list\.$/],
    ['an app name', () => ({ apps: [{ packageName: 'com.example.notes', appName: deep() }] }), /^com\.example\.notes: appName must be text/],
    ['a draft field', () => ({ apps: [{ packageName: 'com.example.notes', draft: { ...goodDraft, notes: deep() } }] }), /^Listing draft of com\.example\.notes not restored: notes is nested too deeply\.$/],
    ['a report', () => ({ prebuildReports: [{ title: 'T', description: 'D', data: `{"verdict": ${deepText}}` }] }), /^Prebuild report 1 ignored: its data is nested too deeply\.$/],
    ['prebuildReports', () => ({ prebuildReports: deep() }), /^Prebuild report 1 ignored: expected an object/],
  ])('%s gives a note for that field, and the rest of the file applies', async (_name, values, note) => {
    const file = { ...team, ...values() };
    const { config, notes } = readConfigFile(file, options);
    expect(notes).toEqual([expect.stringMatching(note)]);
    expect(config.developerEmail ?? config.teamName).toBeTruthy();
    const { writes } = await run(file, 'team');
    expect(writes[0][0]).toBe('save');
    // Whatever is written can be written: no value nested that deep reaches a write.
    for (const write of writes) expect(() => JSON.stringify(write)).not.toThrow();
  });
});

describe('values of the wrong type or outside the known set', () => {
  it.each<[string, Record<string, unknown>, string, RegExp]>([
    ['a number as a name', { developerName: 42 }, 'developerName', /developerName: expected text, found a number/],
    ['a text as a flag', { approvalRequired: 'yes' }, 'approvalRequired', /approvalRequired: expected true or false/],
    ['an unknown brand voice', { brandVoice: 'angry' }, 'brandVoice', /brandVoice "angry"/],
    ['a negative limit', { geminiRpdLimit: -5 }, 'geminiRpdLimit', /geminiRpdLimit -5/],
    ['a limit as text', { geminiRpdLimit: '500' }, 'geminiRpdLimit', /geminiRpdLimit "500"/],
    ['a key as an object', { geminiApiKey: { k: 1 } }, 'geminiApiKey', /geminiApiKey: expected text, found an object/],
    // Stored as "1e+21", such a limit would read back as the default after a restart.
    ['a limit beyond any quota', { geminiRpdLimit: 1e21 }, 'geminiRpdLimit', /^Ignored geminiRpdLimit 1e\+21: expected a whole number from 1 to 1,000,000,000\.$/],
    ['a limit just past the largest', { geminiRpdLimit: 1_000_000_001 }, 'geminiRpdLimit', /from 1 to 1,000,000,000/],
  ])('drops %s with a note', (_name, values, key, note) => {
    const { config, notes } = readConfigFile({ ...team, ...values }, options);
    expect(config).not.toHaveProperty(key);
    expect(notes).toEqual([expect.stringMatching(note)]);
  });

  it.each<[string, unknown, RegExp]>([
    ['not an object', 'draft text', /expected an object, found text/],
    ['a text field of the wrong type', { ...goodDraft, shortDescription: 5 }, /shortDescription must be text/],
    ['an incomplete assets record', { ...goodDraft, assets: { iconPath: '' } }, /assets.featureGraphicPath/],
    ['an unknown track', { ...goodDraft, release: { ...goodDraft.release, track: 'nightly' } }, /release.track/],
    ['a rollout above 100', { ...goodDraft, release: { ...goodDraft.release, rolloutPercentage: 150 } }, /rolloutPercentage/],
    ['an unknown category', { ...goodDraft, category: 'CASINO_ROYALE' }, /"CASINO_ROYALE" is not a Play category/],
    ['another app\'s draft', { ...goodDraft, packageName: 'com.other.app' }, /belongs to "com.other.app"/],
  ])('rejects a draft that is %s, still adding its app', async (_name, draft, note) => {
    const file = { ...team, apps: [{ packageName: 'com.example.notes', appName: 'Notes', draft }] };
    const { writes, notes, message } = await run(file, 'team');
    expect(writes.map((w) => w[0])).toEqual(['save', 'addApp']);
    expect(notes).toEqual([expect.stringMatching(/^Listing draft of com\.example\.notes not restored: /)]);
    expect(notes[0]).toMatch(note);
    expect(message).toContain('1 app(s) imported.');
  });

  it.each<[string, unknown, RegExp]>([
    ['not an object', 7, /expected an object/],
    ['without an id', { ...goodTemplate, id: '' }, /id must be non-empty text/],
    ['with an unknown frame', { ...goodTemplate, phoneFrame: 'gold' }, /phoneFrame/],
    ['with an unknown layout', { ...goodTemplate, layoutStyle: 'spiral' }, /layoutStyle/],
    ['with a remote image in its css', { ...goodTemplate, css: 'url(https://x.test/p.png)' }, /css must be a gradient/],
    ['with a colour that is no colour', { ...goodTemplate, accentColor: 'red; position: fixed' }, /accentColor/],
    ['with a stop outside 0..1', { ...goodTemplate, stops: [{ offset: 2, color: '#fff' }] }, /stops/],
    ['with a colour nested 20,000 deep', { ...goodTemplate, accentColor: JSON.parse('['.repeat(20_000) + ']'.repeat(20_000)) }, /accentColor must be a colour, found a list/],
  ])('rejects a template %s with a note', async (_name, template, note) => {
    const rec = recorder();
    const { notes, writes } = await run({ ...profile, screenshotTemplates: [template] }, 'profile', rec);
    expect(notes).toEqual([expect.stringMatching(/^Screenshot template 1 ignored: /)]);
    expect(notes[0]).toMatch(note);
    expect(writes.map((w) => w[0])).not.toContain('saveTemplates');
  });

  it('stores a template with the keys this version does not know, on the template and its stops', async () => {
    const rec = recorder();
    const stops = [{ ...goodTemplate.stops[0], futureStop: 1 }, goodTemplate.stops[1]];
    await run({ ...profile, screenshotTemplates: [{ ...goodTemplate, stops, futureKey: { kept: [1] }, isCustom: undefined }] }, 'profile', rec);
    expect(rec.templates()).toEqual([{ ...goodTemplate, stops, futureKey: { kept: [1] } }]);
  });

  it.each<[string, unknown, RegExp]>([
    ['data that is not JSON', { title: 'T', description: 'D', category: '', reportType: 'market', data: '{oops' }, /not valid JSON/],
    ['data as an object', { title: 'T', description: 'D', category: '', reportType: 'market', data: {} }, /JSON text/],
    ['an unknown type', { title: 'T', description: 'D', category: '', reportType: 'poem', data: '{}' }, /reportType/],
    ['no title', { description: 'D', data: '{}' }, /title must be text/],
  ])('skips a prebuild report with %s and does not count it', async (_name, report, note) => {
    const { notes, message, writes } = await run({ ...profile, prebuildReports: [report] }, 'profile');
    expect(notes[0]).toMatch(note);
    expect(message).not.toContain('prebuild report');
    expect(writes.map((w) => w[0])).not.toContain('savePrebuildReport');
  });

  it.each<[string, unknown, RegExp | null]>([
    ['an app that is not an object', 'com.example.notes', /App 1 ignored: expected an object/],
    ['a package name that is not one', { packageName: '../../etc', appName: 'x' }, /not a valid package name/],
    ['a package name as a number', { packageName: 12 }, /packageName must be text/],
    ['an empty package name', { packageName: '' }, null],
  ])('adds no app for %s', async (_name, app, note) => {
    const { notes, writes } = await run({ ...team, apps: [app] }, 'team');
    expect(writes.map((w) => w[0])).toEqual(['save']);
    expect(notes).toEqual(note ? [expect.stringMatching(note)] : []);
  });

  it('reads lists of the wrong type as empty, with a note', () => {
    const { config, notes } = readConfigFile({ ...team, apps: 'none', screenshotTemplates: {} }, options);
    expect(config.apps).toEqual([]);
    expect(config.screenshotTemplates).toEqual([]);
    expect(notes).toEqual([
      'Ignored apps: expected a list, found text.',
      'Ignored screenshotTemplates: expected a list, found an object.',
    ]);
  });
});
