import { describe, expect, it } from 'vitest';
import { readCachedIcp, readIcpReply } from '../publishing/listingPrompts';
import { readCustomerProfile } from './customerProfile';
import { icpBlock } from './promptBlocks';

const deep = (levels: number): unknown => {
  let value: unknown = 'bottom';
  for (let i = 0; i < levels; i += 1) value = { inner: value };
  return value;
};
const lists = { demographics: [], painPoints: [], motivations: [], searchBehavior: [], decisionFactors: [] };

describe('readCustomerProfile', () => {
  it.each([
    ['a profile as the editor stores it', { persona: 'Night-shift nurse', ...lists, painPoints: ['No time to cook'], extractedAt: 'x' }, { persona: 'Night-shift nurse', ...lists, painPoints: ['No time to cook'] }],
    // What the entry says, not "[object Object]"; an entry with no text at all is no entry.
    [
      'list entries the model wrote as objects',
      { persona: 'P', painPoints: [{ point: 'Cravings after meals', why: 'habit' }, { score: 3 }, {}], demographics: [['Ages 28-40', 7], 'Urban'] },
      { persona: 'P', ...lists, painPoints: ['Cravings after meals — habit'], demographics: ['Ages 28-40', 'Urban'] },
    ],
    ['numbers, flags and nulls in a list', { persona: 'P', motivations: [1, true, null, 'Save money'] }, { persona: 'P', ...lists, motivations: ['Save money'] }],
    ['a list that is no list', { persona: 'P', decisionFactors: 'Free', searchBehavior: { q: 'sleep' } }, { persona: 'P', ...lists }],
    ['a persona written as an object', { persona: { name: 'Sam', summary: 'Vapes daily' } }, { persona: 'Sam — Vapes daily', ...lists }],
    ['a persona nested 5,000 deep', { persona: deep(5_000), painPoints: [deep(5_000), 'Kept'] }, null],
    ['an entry nested 5,000 deep beside text', { persona: 'P', painPoints: [{ text: 'Kept', more: deep(5_000) }] }, { persona: 'P', ...lists, painPoints: ['Kept'] }],
    ['no persona', { painPoints: ['a'] }, null],
    ['an empty persona', { persona: '' }, null],
    ['no object', 'profile', null],
    ['a list', [{ persona: 'P' }], null],
  ])('%s', (_name, stored, expected) => {
    expect(readCustomerProfile(stored)).toEqual(expected);
  });

  it('gives the cached profile and the reply the same entries', () => {
    const stored = { persona: 'P', painPoints: [{ point: 'Cravings after meals' }, 'ok', '  Shame after relapse  '] };
    expect(readCachedIcp({ ...stored, extractedAt: '2025-01-01T00:00:00.000Z' })).toMatchObject({ painPoints: ['Cravings after meals', 'ok', '  Shame after relapse  '], extractedAt: '2025-01-01T00:00:00.000Z' });
    // The reply keeps its own rules on top: trimmed, longer than two characters, at most eight.
    expect(readIcpReply(stored).painPoints).toEqual(['Cravings after meals', 'Shame after relapse']);
    expect(() => readIcpReply({ persona: { name: 'Sam' } })).toThrow('ICP extraction returned invalid persona');
  });
});

describe('icpBlock of a profile the caller did not read', () => {
  it('prints what object entries say and never walks a deep value', () => {
    const block = icpBlock({ persona: deep(5_000) as string, painPoints: [{ point: 'Cravings' }, deep(5_000)] as unknown as string[] });
    expect(block).not.toContain('[object Object]');
    expect(block).toContain('Target user: ""');
    expect(block).toContain('Pain points: "Cravings"');
  });
});
