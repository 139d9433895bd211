import { describe, expect, it } from 'vitest';
import {
  consoleTypeKeywords,
  dataSafetyCategories,
  mapPermissionsToDataTypes,
  matchConsoleDataType,
  matchConsoleDataTypes,
  newDataTypeEntry,
  permissionDataTypes,
  playDataTypes,
  prettifyFeatureKey,
  type DataTypeEntry,
} from './dataSafetyTaxonomy';

const entry = (type: string, changes: Partial<DataTypeEntry> = {}): DataTypeEntry => ({ ...newDataTypeEntry(type), ...changes });
const sorted = (set: Set<string>) => [...set].sort();

describe('the vocabulary', () => {
  it('has 14 categories and 38 distinct console types', () => {
    expect(dataSafetyCategories).toHaveLength(14);
    expect(dataSafetyCategories.flatMap((c) => c.types)).toHaveLength(38);
    expect(playDataTypes.size).toBe(38);
  });

  it('maps every keyword and permission onto console types, bar the two the permission table names its own way', () => {
    const keywordTypes = [...consoleTypeKeywords.values()].flat();
    const permissionTypes = [...permissionDataTypes.values()].map((r) => r.dataType);
    const outside = [...new Set([...keywordTypes, ...permissionTypes])].filter((t) => !playDataTypes.has(t));
    expect(outside.sort()).toEqual(['Call logs', 'SMS']);
    expect(permissionDataTypes.size).toBe(33);
  });

  it('prettifies feature keys', () => {
    expect(prettifyFeatureKey('mobile_payments')).toBe('Mobile Payments');
    expect(prettifyFeatureKey('nft_sales_2')).toBe('Nft Sales 2');
  });
});

describe('mapPermissionsToDataTypes', () => {
  it('takes only full upper-case names, in input order, repeats repeated', () => {
    expect(mapPermissionsToDataTypes(['android.permission.CAMERA', 'CAMERA', 'android.permission.camera']).map((r) => r.dataType)).toEqual([
      'Photos',
    ]);
    expect(
      mapPermissionsToDataTypes([
        'android.permission.READ_SMS',
        'com.example.permission.C2D',
        'android.permission.ACCESS_WIFI_STATE',
        'android.permission.READ_SMS',
      ]).map((r) => [r.dataType, r.purpose]),
    ).toEqual([
      ['SMS', 'App functionality'],
      ['Device or other IDs', 'Analytics'],
      ['SMS', 'App functionality'],
    ]);
  });
});

describe('matchConsoleDataTypes', () => {
  it.each([
    ['Crash logs', ['Crash logs']],
    ['  Photos ', ['Photos']],
    ['User email', ['Email address']],
    ['Acme Analytics', ['Diagnostics']],
    ['Firebase Analytics', ['Diagnostics']],
    ['gps', ['Precise location']],
    ['location', ['Approximate location', 'Precise location']],
    ['Device or other IDs', ['Device or other IDs']],
    ['Other info', ['Other info']],
    ['Emails', ['Emails']],
    ['EMAILS', ['Emails']],
    ['Music files', ['Music files']],
    ['e', []],
    ['app', []],
    ['Crash', ['Crash logs']],
    ['', []],
  ])('%j → %j', (type, expected) => {
    expect(sorted(matchConsoleDataTypes([entry(type)]))).toEqual([...expected].sort());
    expect(sorted(matchConsoleDataType(entry(type)))).toEqual([...expected].sort());
  });

  it('ignores entries neither collected nor shared and joins the rest', () => {
    const entries = [entry('Photos', { collected: false }), entry('Videos', { collected: false, shared: true }), entry('Contacts')];
    expect(sorted(matchConsoleDataTypes(entries))).toEqual(['Contacts', 'Videos']);
    expect(matchConsoleDataTypes([])).toEqual(new Set());
  });

  it('matches each permission row type to itself where it is a console type', () => {
    for (const row of permissionDataTypes.values()) {
      if (!playDataTypes.has(row.dataType)) continue;
      expect(sorted(matchConsoleDataTypes([entry(row.dataType)]))).toEqual([row.dataType]);
    }
  });
});
