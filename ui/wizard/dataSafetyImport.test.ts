import { describe, expect, it } from 'vitest';
import {
  dataSafetyPrompt,
  importTooLargeText,
  maxImportLength,
  noJsonText,
  notDataSafetyText,
  parseDataSafetyImport,
  unparsableJsonText,
  type DataSafetyImportData,
} from './dataSafetyImport';
import { dataSafetyCategories, financialFeatures, healthFeatures, playDataTypes } from './dataSafetyTaxonomy';

const ok = (text: string) => {
  const result = parseDataSafetyImport(text);
  if (!result.success) throw new Error(`expected success, got: ${result.error}`);
  return result;
};
const json = (o: unknown) => JSON.stringify(o);

describe('the prompt', () => {
  it('names every console type, category line by line, and the app once at the end', () => {
    const prompt = dataSafetyPrompt('Rocket');
    for (const type of playDataTypes) expect(prompt).toContain(type);
    for (const c of dataSafetyCategories) expect(prompt).toContain(`${c.category.toUpperCase()}: ${c.types.join(', ')}`);
    for (const f of [...financialFeatures, ...healthFeatures]) expect(prompt).toContain(f.key);
    expect(prompt.endsWith('\n- App name: "Rocket"')).toBe(true);
    expect(prompt.match(/Rocket/g)).toHaveLength(1);
    expect(dataSafetyPrompt('').endsWith('- App name: "My App"')).toBe(true);
  });

  it('holds an example that itself imports cleanly', () => {
    const prompt = dataSafetyPrompt('Rocket');
    const result = ok(prompt);
    expect(result.data.dataTypes.map((t) => t.type)).toEqual(['Crash logs']);
    expect(result.data.healthFeatures).toEqual(['stress_management']);
  });
});

describe('finding the JSON', () => {
  it.each<[string, string, string | undefined]>([
    ['prose, a fenced block, prose', 'Here is what I found:\n```json\n{"collectsData": true}\n```\nHope it helps.', 'Here is what I found:\n\nHope it helps.'],
    ['a bare object', '  {"collectsData": false}  ', undefined],
    ['an object after a heading', '## Result\n{"collectsData": true, "dataTypes": []}\n**Done**', 'Result\n\nDone'],
    ['a keyed object with a brace inside a string', 'Notes\n{"collectsData": true, "deletionUrl": "https://x.io/a}b"} tail', 'Notes\n\ntail'],
    ['a failing fenced block, then a good object', '```json\n{"draft": yes}\n```\nFinal:\n{"collectsData": true}', '```json\n{"draft": yes}\n```\nFinal:'],
    ['a foreign fenced block, then a good object', '```json\n{"foo": 1}\n```\n{"collectsData": true}', '```json\n{"foo": 1}\n```'],
    ['an object not starting with collectsData', 'Answer: {"sharesData": true} end', 'Answer:\n\nend'],
  ])('%s', (_name, text, notes) => {
    const result = ok(text);
    expect(result.aiNotes).toBe(notes);
  });

  it('reads the string with the brace as its value', () => {
    expect(ok('x {"collectsData": true, "deletionUrl": "https://x.io/a}b"} y').data.deletionUrl).toBe('https://x.io/a}b');
  });

  it.each([
    ['prose only', 'I could not find anything.', noJsonText],
    ['empty', '   ', noJsonText],
    ['broken JSON', 'Here: {"collectsData": true,, }', unparsableJsonText],
    ['a number', '5', notDataSafetyText],
    ['an empty object', '{}', notDataSafetyText],
    ['an object of other keys', '{"foo":1}', notDataSafetyText],
    ['a list', '[]', notDataSafetyText],
    ['a list of numbers', '[1, 2]', notDataSafetyText],
    ['null', 'null', notDataSafetyText],
    ['answers hidden under __proto__ only', '{"__proto__": {"sharesData": true}}', notDataSafetyText],
  ])('refuses %s', (_name, text, error) => {
    expect(parseDataSafetyImport(text)).toEqual({ success: false, error, warnings: [] });
  });

  it('refuses more than 1 MiB and takes exactly 1 MiB', () => {
    const body = '{"collectsData": true}';
    expect(parseDataSafetyImport(body + ' '.repeat(maxImportLength - body.length + 1))).toMatchObject({ success: false, error: importTooLargeText });
    expect(parseDataSafetyImport(body + ' '.repeat(maxImportLength - body.length)).success).toBe(true);
  });
});

describe('correcting the answers', () => {
  const full = (o: Record<string, unknown>) => ok(json(o));

  it('reads missing keys as their defaults', () => {
    const { data, warnings } = full({ collectsData: false });
    expect(data).toEqual<DataSafetyImportData>({
      collectsData: false,
      encryptsInTransit: true,
      allowsDeletion: false,
      sharesData: false,
      deletionUrl: '',
      noAccountCreation: false,
      dataDeleteWithoutAccount: 'no',
      dataTypes: [],
      accountCreationMethods: [],
      financialFeatures: [],
      noFinancialFeatures: true,
      healthFeatures: [],
      noHealthFeatures: true,
    });
    expect(warnings).toEqual([]);
  });

  it('skips unknown types, keeps trimmed known ones and corrects collectsData', () => {
    const { data, warnings } = full({
      collectsData: false,
      sharesData: false,
      dataTypes: [{ type: 'Crash Logs' }, { type: '  Crash logs  ', shared: true }, { type: 7 }, null, 'Photos', { type: 'Crash logs', collected: false }],
    });
    expect(data.dataTypes).toEqual([
      {
        type: 'Crash logs',
        collected: true,
        shared: true,
        purpose: '',
        collectionPurposes: [],
        sharingPurposes: [],
        isOptional: false,
        isEphemeral: false,
      },
    ]);
    expect(data.collectsData).toBe(true);
    expect(data.sharesData).toBe(false);
    expect(warnings).toEqual([
      '"Crash Logs" is not a recognized Play Console data type — skipped',
      'A data type entry that is not an object (null) — skipped',
      'A data type entry that is not an object (Photos) — skipped',
      '"Crash logs" is listed more than once — kept the first entry',
      'AI said "collectsData: false" but provided data types — corrected to true',
    ]);
  });

  it('normalises purposes and takes a single purpose as the list', () => {
    const { data } = full({
      collectsData: true,
      dataTypes: [
        { type: 'Diagnostics', purpose: 'Security' },
        { type: 'Name', purpose: 'Analytics', collectionPurposes: ['Fraud prevention/security', 'Nonsense', 'Personalization'], sharingPurposes: 'Analytics', isOptional: true, isEphemeral: true },
        { type: 'Photos', purpose: 'Because' },
      ],
    });
    expect(data.dataTypes[0]).toMatchObject({
      purpose: 'Fraud prevention, security, and compliance',
      collectionPurposes: ['Fraud prevention, security, and compliance'],
    });
    expect(data.dataTypes[1]).toMatchObject({
      purpose: 'Analytics',
      collectionPurposes: ['Fraud prevention, security, and compliance', 'Personalization'],
      sharingPurposes: [],
      isOptional: true,
      isEphemeral: true,
    });
    expect(data.dataTypes[2]).toMatchObject({ purpose: '', collectionPurposes: [] });
  });

  it('keeps known account methods and feature keys only, and the "none" flags follow the lists', () => {
    const { data, warnings } = full({
      collectsData: true,
      accountCreationMethods: ['oauth', 'google'],
      financialFeatures: ['insurance', 'lottery'],
      noFinancialFeatures: true,
      healthFeatures: ['sleep_management'],
      noHealthFeatures: true,
    });
    expect(data).toMatchObject({
      accountCreationMethods: ['oauth'],
      financialFeatures: ['insurance'],
      noFinancialFeatures: false,
      healthFeatures: ['sleep_management'],
      noHealthFeatures: false,
    });
    expect(warnings).toEqual([
      'Unknown account methods: google',
      'Unknown financial features: lottery',
      'AI said "noFinancialFeatures: true" but listed financial features — corrected to false',
      'AI said "noHealthFeatures: true" but listed health features — corrected to false',
    ]);
  });

  it.each([
    [{ healthFeatures: [], noHealthFeatures: false }, { noHealthFeatures: false }],
    [{ financialFeatures: [], noFinancialFeatures: false }, { noFinancialFeatures: true }],
    [{ encryptsInTransit: 'yes' }, { encryptsInTransit: true }],
    [{ collectsData: 'true' }, { collectsData: false }],
    [{ dataDeleteWithoutAccount: 'maybe' }, { dataDeleteWithoutAccount: 'no' }],
    [{ dataDeleteWithoutAccount: 'auto_90_days' }, { dataDeleteWithoutAccount: 'auto_90_days' }],
    [{ deletionUrl: ' https://x.io/delete ' }, { deletionUrl: 'https://x.io/delete' }],
    [{ deletionUrl: 'javascript:alert(1)' }, { deletionUrl: '' }],
    [{ deletionUrl: 42 }, { deletionUrl: '' }],
    [{ dataTypes: 'Crash logs' }, { dataTypes: [] }],
  ])('%j reads as %j', (given, expected) => {
    expect(full({ sharesData: false, ...given }).data).toMatchObject(expected);
  });

  it('warns about wrong kinds and dropped addresses, quoting at most 80 characters', () => {
    const { warnings } = full({
      collectsData: 'x'.repeat(500),
      deletionUrl: `javascript:${'a'.repeat(300)}`,
      dataTypes: [{ type: 'y'.repeat(300) }],
    });
    expect(warnings).toHaveLength(3);
    expect(warnings[0]).toBe(`"collectsData" should be true or false, not ${'x'.repeat(77)}... — read as false`);
    expect(warnings[1]).toMatch(/^"deletionUrl" javascript:a+\.\.\. is not a web address \(http or https\) — dropped$/);
    for (const w of warnings) expect(w.length).toBeLessThan(80 + 70);
  });

  // A flag that is not true or false is warned about with the value the record then holds.
  it.each([
    [{ noFinancialFeatures: 'yes' }, 'noFinancialFeatures', true],
    [{ noFinancialFeatures: 0, financialFeatures: ['insurance'] }, 'noFinancialFeatures', false],
    [{ noHealthFeatures: 'no' }, 'noHealthFeatures', true],
    [{ noHealthFeatures: null, healthFeatures: ['sleep_management'] }, 'noHealthFeatures', false],
    [{ encryptsInTransit: 'yes' }, 'encryptsInTransit', true],
    [{ allowsDeletion: 1 }, 'allowsDeletion', false],
  ] as const)('%j warns "read as" the value stored', (given, key, stored) => {
    const { data, warnings } = full({ collectsData: true, ...given });
    const value: unknown = given[key as keyof typeof given];
    expect(data[key]).toBe(stored);
    expect(warnings).toEqual([`"${key}" should be true or false, not ${typeof value === 'string' ? value : JSON.stringify(value)} — read as ${stored}`]);
  });

  it('builds its record from own keys only', () => {
    const result = ok('{"__proto__": {"allowsDeletion": true, "polluted": 1}, "sharesData": true, "dataTypes": [{"type": "Photos", "__proto__": {"shared": true}}]}');
    expect(result.data).toMatchObject({ allowsDeletion: false, sharesData: true, collectsData: true });
    expect(result.data.dataTypes[0].shared).toBe(false);
    expect(Object.getPrototypeOf(result.data)).toBe(Object.prototype);
    expect(Object.keys(result.data)).toHaveLength(13);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});
