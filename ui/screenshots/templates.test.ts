import { afterEach, describe, expect, it, vi } from 'vitest';
import { importConfigFile } from '../connections/configImport';
import { loadCustomTemplates as loadForExport } from '../connections/customTemplates';
import { importOptions, importTargets } from '../connections/importTargets';
import { refusedTemplateChanges, sampleTemplate } from '../connections/testFixtures';
import {
  applyTemplateChanges,
  buildCustomTemplate,
  customTemplatesBackupKey,
  newCustomTemplateId,
  newSlideId,
  usableTemplates,
  builtInTemplates,
  createDefaultSlides,
  customTemplatesKey,
  findTemplate,
  gradientBackground,
  loadCustomTemplates,
  storeTemplateChanges,
  templateSets,
  type ScreenshotTemplate,
} from './templates';

const valid: ScreenshotTemplate = {
  id: 'custom-1',
  name: 'Mine',
  stops: [
    { offset: 0, color: '#ff0000' },
    { offset: 1, color: '#00ff00' },
  ],
  css: 'linear-gradient(160deg,#ff0000 0%,#00ff00 100%)',
  headlineColor: '#ffffff',
  subtitleColor: '#ffffffcc',
  phoneFrame: 'dark',
  layoutStyle: 'proof',
  accentColor: '#00FFAA',
  isCustom: true,
  futureKey: { kept: true },
};

const load = () => loadCustomTemplates().templates;

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('custom template storage', () => {
  it('reads nothing stored as no templates, with no problem', () => {
    expect(loadCustomTemplates()).toEqual({ templates: [], unreadable: null });
  });

  it('leaves out records the validator refuses and keeps unknown keys of the rest', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem(
      customTemplatesKey,
      JSON.stringify([
        valid,
        { id: 5 },
        { ...valid, id: 'custom-2', css: 'url(https://x.test/a.png)' },
        { ...valid, id: 'custom-3', headlineColor: 'notacolour' },
        { ...valid, id: 'bill-navy' },
        { ...valid, name: 'Second of the same id' },
      ]),
    );
    expect(load()).toEqual([valid]);
  });

  it('throws the refusal of a full storage and writes nothing', () => {
    localStorage.setItem(customTemplatesKey, JSON.stringify([valid]));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    expect(() => storeTemplateChanges([{ remove: valid.id }])).toThrow('The quota has been exceeded.');
    expect(load()).toEqual([valid]);
  });

  it('replaces an edited template in place and appends a new one', () => {
    const a = buildCustomTemplate(fields('A'), null, 1);
    const b = buildCustomTemplate(fields('B'), null, 2);
    storeTemplateChanges([{ save: a }, { save: b }]);
    const b2 = buildCustomTemplate({ ...fields('B2'), bgImage: '/tmp/bg.png' }, b, 99);
    const c = buildCustomTemplate(fields('C'), null, 3);
    storeTemplateChanges([{ save: b2 }, { save: c }]);
    const stored = load();
    expect(stored.map((t) => [t.id, t.name])).toEqual([
      ['custom-1', 'A'],
      ['custom-2', 'B2'],
      ['custom-3', 'C'],
    ]);
    expect(stored[1].bgImage).toBe('/tmp/bg.png');
    expect(stored[0]).not.toHaveProperty('bgImage');
    expect(stored[0].css).toBe('linear-gradient(160deg,#ff6b6b 0%,#f0932b 100%)');
  });

  it('changes only the records it names, keeping what it cannot draw and what it does not know', () => {
    const stored: unknown[] = [{ id: 5 }, 'junk', { ...valid, id: 'custom-bad', headlineColor: 'inherit' }, valid];
    const edited = { ...valid, name: 'Edited' };
    const added = { ...valid, id: 'custom-3' };
    expect(applyTemplateChanges(stored, [{ save: edited }, { save: added }, { remove: 'custom-bad' }])).toEqual([
      { id: 5 },
      'junk',
      edited,
      added,
    ]);
  });
});

// Every reader of the stored list, each with what it does when the list cannot be read: the page
// and the export say why, a template save and a team import keep the stored text first.
describe('a stored list that cannot be read', () => {
  const mine = { ...valid, id: 'custom-mine', name: 'Mine' };
  const teamFile = { version: '1.3.0', teamName: 'Acme', apps: [], screenshotTemplates: [mine] };
  const importTeam = () => importConfigFile(teamFile, 'team', { ...importTargets, save: async () => {} }, importOptions);
  const stored = () => localStorage.getItem(customTemplatesKey);

  const unreadable: Array<[string, string, string]> = [
    ['the list inside an object', JSON.stringify({ templates: [valid] }), 'the stored value is an object, not a list'],
    ['text cut off', JSON.stringify([valid]).slice(0, 40), 'the stored text is not valid JSON'],
    ['null', 'null', 'the stored value is null, not a list'],
    ['one text', '"[]"', 'the stored value is text, not a list'],
    ['a number', '7', 'the stored value is a number, not a list'],
  ];

  it.each(unreadable)('%s: the page says why and changes nothing', (_label, text, reason) => {
    localStorage.setItem(customTemplatesKey, text);
    expect(loadCustomTemplates()).toEqual({ templates: [], unreadable: reason });
    expect(loadCustomTemplates([{ save: mine }])).toEqual({ templates: [mine], unreadable: reason });
    expect(() => loadForExport()).toThrow(`Custom templates could not be read: ${reason}`);
    expect(stored()).toBe(text);
  });

  it.each(unreadable)('%s: a template save keeps the stored text under the backup key first', (_label, text) => {
    localStorage.setItem(customTemplatesKey, text);
    expect(storeTemplateChanges([{ save: mine }])).toEqual({ keptUnder: customTemplatesBackupKey });
    expect(localStorage.getItem(customTemplatesBackupKey)).toBe(text);
    expect(JSON.parse(stored()!)).toEqual([mine]);
  });

  it.each(unreadable)('%s: a team import keeps the stored text first and says so', async (_label, text) => {
    localStorage.setItem(customTemplatesKey, text);
    const { message } = await importTeam();
    expect(message).toContain(
      `1 screenshot template(s) imported. The custom templates stored before could not be read; their text is kept under ${customTemplatesBackupKey}.`,
    );
    expect(localStorage.getItem(customTemplatesBackupKey)).toBe(text);
    expect(JSON.parse(stored()!)).toEqual([mine]);
  });

  it('never writes over an earlier backup: a new text takes the next key, the same text keeps its own', () => {
    localStorage.setItem(customTemplatesBackupKey, 'older');
    localStorage.setItem(customTemplatesKey, '{"a"');
    expect(storeTemplateChanges([{ save: mine }]).keptUnder).toBe(`${customTemplatesBackupKey}-2`);
    localStorage.setItem(customTemplatesKey, '{"a"');
    expect(storeTemplateChanges([{ save: mine }]).keptUnder).toBe(`${customTemplatesBackupKey}-2`);
    expect(localStorage.getItem(customTemplatesBackupKey)).toBe('older');
    expect(localStorage.getItem(`${customTemplatesBackupKey}-3`)).toBeNull();
  });

  it('writes nothing when the backup cannot be kept', () => {
    localStorage.setItem(customTemplatesKey, '{"a"');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    expect(() => storeTemplateChanges([{ save: mine }])).toThrow('The quota has been exceeded.');
    vi.mocked(Storage.prototype.setItem).mockRestore();
    expect(stored()).toBe('{"a"');
    expect(localStorage.getItem(customTemplatesBackupKey)).toBeNull();
  });

  it('a storage that cannot be read at all: every reader says why and nothing is written', async () => {
    localStorage.setItem(customTemplatesKey, JSON.stringify([valid]));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('The operation is insecure.', 'SecurityError');
    });
    expect(loadCustomTemplates().unreadable).toBe('The operation is insecure.');
    expect(() => loadForExport()).toThrow('Custom templates could not be read: The operation is insecure.');
    expect(() => storeTemplateChanges([{ save: mine }])).toThrow('The operation is insecure.');
    expect((await importTeam()).message).toContain('1 screenshot template(s) could not be saved: The operation is insecure.');
    expect(setItem).not.toHaveBeenCalled();
  });
});

// Values nested 20,000 deep parse, but every recursive copy or print of them overflows the stack.
const deep = (depth = 20_000) => JSON.parse('['.repeat(depth) + ']'.repeat(depth)) as unknown;

describe('a stored template with a value nested too deeply', () => {
  it.each<[string, (t: Record<string, unknown>) => void, RegExp]>([
    ['as a stop colour', (t) => ((t.stops as Array<Record<string, unknown>>)[0].color = deep()), /stops\[0\]\.color must be a colour, found a list/],
    ['as the headline colour', (t) => (t.headlineColor = deep()), /headlineColor must be a colour, found a list/],
    ['as the subtitle colour', (t) => (t.subtitleColor = deep()), /subtitleColor must be a colour, found a list/],
    ['as the accent colour', (t) => (t.accentColor = deep()), /accentColor must be a colour, found a list/],
    ['as the css', (t) => (t.css = deep()), /css must be a gradient/],
    ['as the name', (t) => (t.name = deep()), /name must be text/],
    ['as the id', (t) => (t.id = deep()), /id must be non-empty text/],
    ['as the layout', (t) => (t.layoutStyle = deep()), /layoutStyle must be one of/],
    ['as the background image', (t) => (t.bgImage = deep()), /bgImage must be text/],
    ['under a key this version does not know', (t) => (t.futureKey = deep()), /^futureKey is nested too deeply$/],
    ['under a stop key this version does not know', (t) => ((t.stops as Array<Record<string, unknown>>)[1].future = deep()), /^stops is nested too deeply$/],
  ])('%s is left out with a note, and the others are drawn', (_label, spoil, note) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const bad = JSON.parse(JSON.stringify({ ...valid, id: 'custom-deep' })) as Record<string, unknown>;
    spoil(bad);
    expect(usableTemplates([bad, valid])).toEqual([valid]);
    expect(warn).toHaveBeenCalledWith('[Kestrava] Custom screenshot template left out:', expect.stringMatching(note));
  });

  it('brought by a team import under an unknown key is not stored, with a note', async () => {
    localStorage.setItem(customTemplatesKey, JSON.stringify([valid]));
    const file = { version: '1.3.0', teamName: 'Acme', apps: [], screenshotTemplates: [{ ...valid, id: 'custom-deep', futureKey: deep() }] };
    const { notes } = await importConfigFile(file, 'team', { ...importTargets, save: async () => {} }, importOptions);
    expect(notes).toEqual(['Screenshot template 1 ignored: futureKey is nested too deeply.']);
    expect(load()).toEqual([valid]);
  });
});

// The table the team import is held to holds for the stored list the page draws too.
describe('templates the page refuses to draw', () => {
  it.each(refusedTemplateChanges)('%j: %s', (change, note) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(usableTemplates([{ ...sampleTemplate, ...change }, valid])).toEqual([valid]);
    expect(warn).toHaveBeenCalledWith('[Kestrava] Custom screenshot template left out:', note);
  });
});

// Colour keywords that name no colour of their own, in any case, in each of the four colour fields.
describe('colour keywords a template may not use', () => {
  const keywords = ['currentColor', 'CURRENTCOLOR', ' currentcolor ', 'inherit', 'Initial', 'UNSET', 'revert', 'revert-layer'];
  const fieldsOf: Array<[string, (colour: string) => Partial<ScreenshotTemplate>]> = [
    ['stops[0].color', (c) => ({ stops: [{ offset: 0, color: c }, valid.stops[1]] })],
    ['headlineColor', (c) => ({ headlineColor: c })],
    ['subtitleColor', (c) => ({ subtitleColor: c })],
    ['accentColor', (c) => ({ accentColor: c })],
  ];
  it.each(fieldsOf.flatMap(([field, change]) => keywords.map((k) => [field, k, change(k)] as const)))(
    '%s %j is refused',
    (field, keyword, change) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      expect(usableTemplates([{ ...valid, ...change }])).toEqual([]);
      expect(warn).toHaveBeenCalledWith(
        '[Kestrava] Custom screenshot template left out:',
        `${field} must be a colour, found ${JSON.stringify(keyword)}`,
      );
    },
  );
});

// Keys this version does not know, on a stored template and on its stops, through every write.
describe('keys a newer version wrote', () => {
  const newer = {
    ...valid,
    id: 'custom-newer',
    stops: [{ ...valid.stops[0], futureStop: 'x' }, valid.stops[1]],
    futureKey: { kept: [1, 2] },
  };
  const other = { ...valid, id: 'custom-other', futureKey: 'other' };
  const storedRecords = () => JSON.parse(localStorage.getItem(customTemplatesKey)!) as Array<Record<string, unknown>>;

  it.each<[string, () => Promise<unknown> | unknown, (records: Array<Record<string, unknown>>) => void]>([
    ['an edit of that template', () => storeTemplateChanges([{ save: buildCustomTemplate(fields('Edited'), load()[0], 1) }]), (r) => {
      expect(r[0]).toMatchObject({ id: 'custom-newer', name: 'Edited', futureKey: { kept: [1, 2] } });
    }],
    ['a save of another', () => storeTemplateChanges([{ save: { ...other, name: 'Renamed' } }]), (r) => expect(r[0]).toEqual(newer)],
    ['a delete of another', () => storeTemplateChanges([{ remove: other.id }]), (r) => expect(r).toEqual([newer])],
    ['a team import', () => importConfigFile(
      { version: '1.3.0', teamName: 'Acme', apps: [], screenshotTemplates: [{ ...newer, id: 'custom-imported' }] },
      'team', { ...importTargets, save: async () => {} }, importOptions,
    ), (r) => {
      expect(r[0]).toEqual(newer);
      expect(r[2]).toEqual({ ...newer, id: 'custom-imported' });
    }],
  ])('are kept through %s', async (_label, write, check) => {
    localStorage.setItem(customTemplatesKey, JSON.stringify([newer, other]));
    await write();
    check(storedRecords());
    expect(load().find((t) => t.id === 'custom-newer')?.futureKey).toEqual({ kept: [1, 2] });
  });
});

describe('ids made from the clock', () => {
  it('gives a new custom template an id no stored record has, moving on by a millisecond', () => {
    localStorage.setItem(customTemplatesKey, JSON.stringify([{ ...valid, id: 'custom-5000' }, { id: 'custom-5001' }]));
    expect(buildCustomTemplate(fields('N'), null, 5000).id).toBe('custom-5002');
  });

  // Two made in one millisecond, the first not stored yet (or refused by a full storage).
  it.each<[string, () => string]>([
    ['a custom template', () => buildCustomTemplate(fields('T'), null, 7000).id],
    ['a custom template id', () => newCustomTemplateId(7100, new Set())],
    ['a slide', () => newSlideId(7000)],
  ])('%s made twice in one millisecond gets two ids', (_label, make) => {
    const first = make();
    expect(make()).not.toBe(first);
  });

  it('two templates saved in one millisecond are both stored', () => {
    storeTemplateChanges([{ save: buildCustomTemplate(fields('A'), null, 8000) }]);
    storeTemplateChanges([{ save: buildCustomTemplate(fields('B'), null, 8000) }]);
    expect(load().map((t) => t.name)).toEqual(['A', 'B']);
  });
});

describe('preview background', () => {
  it.each([
    ['a built-in, as its own CSS text', builtInTemplates[0], builtInTemplates[0].css],
    ['a custom template', valid, valid.css],
    [
      'a stored text with an image in it',
      { ...valid, css: 'linear-gradient(160deg,#ff0000 0%,#00ff00 100%),u\\72l(https://x.test/a.png)' },
      valid.css,
    ],
    ['no angle', { ...valid, css: 'image-set("https://x.test/a.png" 1x)' }, valid.css],
  ])('of %s is drawn from the stops', (_label, template, expected) => {
    expect(gradientBackground(template)).toBe(expected);
  });
});

function fields(name: string) {
  return {
    name: `  ${name} `,
    color1: '#ff6b6b',
    color2: '#f0932b',
    headlineColor: '#ffffff',
    subtitleColor: '#ffffffcc',
    accentColor: '#00FFAA',
    phoneFrame: 'dark' as const,
    layoutStyle: 'billboard' as const,
    bgImage: '',
  };
}

describe('built-in data', () => {
  it('has the 25 templates category by category, sets of eight and the Navy Billboard fallback', () => {
    expect(builtInTemplates).toHaveLength(25);
    expect(builtInTemplates.slice(0, 6).map((t) => t.id)).toEqual([
      'bill-navy', 'bill-coral', 'bill-dark', 'bill-mint', 'bill-purple', 'spa-navy',
    ]);
    expect(findTemplate('proof-mint').name).toBe('Mint Proof');
    expect(findTemplate('custom-gone').id).toBe('bill-navy');
    expect(findTemplate('custom-1', [valid]).id).toBe('custom-1');
    expect(templateSets.find((s) => s.id === 'seq-dark')?.sequence).toEqual([
      'bill-dark', 'spa-dark', 'spb-dark', 'work-dark', 'spb-dark', 'spa-dark', 'proof-dark', 'bill-dark',
    ]);
  });

  it('gives every default slide its own layout objects and id', () => {
    const slides = createDefaultSlides(1000);
    slides[0].layout.headline.x = 40;
    expect(slides[1].layout.headline.x).toBe(0);
    expect(createDefaultSlides(1000)[0].layout.headline.x).toBe(0);
    expect(new Set(slides.map((s) => s.layout.device)).size).toBe(8);
    expect(new Set(slides.map((s) => s.id)).size).toBe(8);
    expect(slides[0].id).toMatch(/^slot-1000-\d+$/);
  });
});
