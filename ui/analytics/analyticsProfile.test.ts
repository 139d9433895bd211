// The cached customer profile as the Analytics page sends it: read through the profile reader,
// so entries the model wrote as objects reach the keyword prompts as what they say.

import { describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { saveDraft, setAiCache } from '../db/index';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { promptOfBody, sharedGeminiFake } from '../test/geminiFake';

vi.mock('./aiLimiter', async (importOriginal) => {
  const original = await importOriginal<typeof import('./aiLimiter')>();
  return { ...original, runWithAiLimit: original.createAiLimiter(undefined, { maxCallsPerWindow: 1000, windowMs: 60_000, maxConcurrent: 3 }) };
});

const { useAnalyticsState } = await import('./useAnalyticsState');

const shell = sharedTestDatabase({
  otherCommands: (cmd: string) => {
    if (cmd === 'check_app_exists') throw 'not found';
    throw `Command ${cmd} not found`;
  },
  emptyBeforeEach: ['apps', 'drafts', 'settings', 'ai_cache', 'aso_snapshots', 'gemini_usage'],
});
const fake = sharedGeminiFake();
resetPageState(shell, { geminiKey: true, quietWarnings: true });

const nestedPersona = (levels: number): unknown => {
  let value: unknown = 'bottom';
  for (let i = 0; i < levels; i += 1) value = { inner: value };
  return value;
};

describe('the cached profile in the keyword strategy prompt', () => {
  it.each<[string, unknown, string[], string[]]>([
    [
      'entries written as objects',
      { persona: 'Remote worker', painPoints: [{ point: 'Loses focus after lunch', why: 'meetings' }, { n: 2 }], decisionFactors: ['No sign-up'] },
      ['Target user: "Remote worker"', 'Pain points: "Loses focus after lunch — meetings"', 'What convinces them to download: "No sign-up"'],
      ['[object Object]'],
    ],
    ['a persona of nested objects without text', { persona: nestedPersona(90), painPoints: ['Loses focus'] }, [], ['IDEAL CUSTOMER PROFILE', 'inner']],
  ])('%s', async (_name, profile, present, absent) => {
    await saveDraft('com.a', { appName: 'Focus Timer', shortDescription: 'Calm timers', fullDescription: 'Timers for focus.', category: 'PRODUCTIVITY' });
    await setAiCache('com.a', 'icp', profile);
    fake.setDefault({ text: JSON.stringify({ summary: 'fresh' }) });
    const { result } = renderHook(() => useAnalyticsState());
    act(() => useNavigationStore.getState().setSelectedApp({ packageName: 'com.a', appName: '', isNew: false }));
    await waitFor(() => expect(result.current.editor.fullDescription).toBe('Timers for focus.'));
    await waitFor(() => expect(result.current.canRun('kwStrategy')).toBe(true));
    await act(() => result.current.runKeywordStrategy(['focus']));
    const prompt = fake.requests.map((r) => promptOfBody(JSON.stringify(r.body))).find((p) => p.includes('ASO strategist'))!;
    expect(prompt).toBeDefined();
    for (const text of present) expect(prompt).toContain(text);
    for (const text of absent) expect(prompt).not.toContain(text);
  });
});
