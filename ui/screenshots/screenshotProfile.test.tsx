// The cached customer profile as Screenshot Intel sends it: read through the profile reader, so
// entries the model wrote as objects reach the prompt as what they say.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { sharedGeminiFake } from '../test/geminiFake';
import { addApp, saveDraft, setAiCache, setSetting } from '../db/index';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { ScreenshotIntelPanel } from './ScreenshotIntelPanel';
import { createDefaultSlides } from './templates';

vi.setConfig({ testTimeout: 30_000 });

const pkg = 'com.morvaine.quorvelle';
const shell = sharedTestDatabase({ emptyBeforeEach: ['apps', 'drafts', 'ai_cache', 'gemini_usage'] });
const fake = sharedGeminiFake();
const slides = createDefaultSlides();

beforeEach(async () => {
  await setSetting('geminiApiKey', 'test-key');
  await addApp(pkg, 'Quorvelle', false);
  await saveDraft(pkg, { appName: 'Quorvelle', fullDescription: 'White noise for sleep.', category: 'Health' });
  useListingDraftStore.getState().reset();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await shell.ipc.settled();
  vi.restoreAllMocks();
});

const storeProfile = (profile: unknown) => setAiCache(pkg, 'icp', profile);
const nestedPersona = (levels: number): unknown => {
  let value: unknown = 'bottom';
  for (let i = 0; i < levels; i += 1) value = { inner: value };
  return value;
};

async function headlinePrompt(): Promise<string> {
  render(
    <ScreenshotIntelPanel
      headlines={slides.map((s) => s.headline)}
      subtitles={slides.map((s) => s.subtitle)}
      onSetHeadline={() => {}}
      onSetSubtitle={() => {}}
    />,
  );
  await waitFor(() => expect(screen.getByRole('button', { name: 'AI Suggest' })).toBeEnabled());
  fake.script({ text: JSON.stringify({ suggestions: ['A'] }) }, { text: JSON.stringify({ suggestions: ['a'] }) });
  fireEvent.click(screen.getByRole('button', { name: 'AI Suggest' }));
  await waitFor(() => expect(fake.requests).toHaveLength(2));
  return fake.requests
    .map((r) => (r.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text)
    .find((text) => text.includes('headlines'))!;
}

describe('the cached profile in the suggestion prompts', () => {
  it.each([
    [
      'entries written as objects',
      { persona: 'Light sleeper', painPoints: [{ point: 'Traffic noise at night', why: 'city flat' }, { n: 1 }], searchBehavior: ['white noise app'] },
      ['Target user: "Light sleeper"', 'Pain points: "Traffic noise at night — city flat"', 'How they search: "white noise app"'],
    ],
    ['a persona written as an object', { persona: { name: 'Sam', about: 'Sleeps lightly' }, painPoints: [] }, ['Target user: "Sam — Sleeps lightly"']],
  ])('%s reach the prompt as their texts', async (_name, profile, lines) => {
    await storeProfile(profile);
    const prompt = await headlinePrompt();
    for (const line of lines) expect(prompt).toContain(line);
    expect(prompt).not.toContain('[object Object]');
  });

  it('a persona of nested objects without text is no profile', async () => {
    await storeProfile({ persona: nestedPersona(90), painPoints: ['Traffic noise at night'] });
    const prompt = await headlinePrompt();
    expect(prompt).not.toContain('IDEAL CUSTOMER PROFILE');
    expect(prompt).not.toContain('inner');
  });
});
