import { describe, expect, it } from 'vitest';
import { geminiUsageLabels, sentGeminiRequests, sharedGeminiFake } from '../test/geminiFake';
import { freshGeminiModule } from '../test/freshGeminiModule';

type ListingAi = typeof import('./listingAi');

const fake = sharedGeminiFake();
let ai: ListingAi;
const env = freshGeminiModule(() => import('./listingAi'), (loaded) => (ai = loaded));

const sent = () => sentGeminiRequests(fake);
const usageLabels = (count: number) => geminiUsageLabels(env.shell, count);

const variants = JSON.stringify({
  variants: [
    { angle: 'feature-led', label: 'Features First', shortDescription: 'Quorvelle: 50 sounds', fullDescription: 'A.', keywords: ['a'] },
    { angle: 'emotion-led', label: 'Emotional Appeal', shortDescription: 'Quorvelle: calm', fullDescription: 'B.', keywords: ['b'] },
    { angle: 'authority-led', label: 'Trust & Authority', shortDescription: 'Quorvelle: trusted', fullDescription: 'C.', keywords: ['c'] },
  ],
});

describe('generateDescriptionVariants', () => {
  it('sends 2000 characters of features as they are', async () => {
    fake.script({ text: variants });
    const features = 'f'.repeat(2000);
    const list = await ai.generateDescriptionVariants(features, 'Quorvelle', null, true, 'professional', null);
    expect(list.map((v) => v.label)).toEqual(['Features First', 'Emotional Appeal', 'Trust & Authority']);
    expect(sent()).toHaveLength(1);
    expect(sent()[0].config).toEqual({ temperature: 0.9, maxOutputTokens: 32768, responseMimeType: 'application/json' });
    expect(sent()[0].prompt).toContain(features);
    expect(await usageLabels(1)).toEqual(['description-variants']);
  });

  it('summarises 2001 characters first', async () => {
    const summary = '★ Fifty white noise environments, sleep timer and offline mixes. '.repeat(3);
    fake.script({ text: summary }, { text: variants });
    await ai.generateDescriptionVariants('f'.repeat(2001), 'Quorvelle', 'https://q.app', false, 'casual', null);
    expect(sent()[0].config).toEqual({ temperature: 0.7, maxOutputTokens: 2048 });
    expect(sent()[0].prompt).toContain('the top 8-10 most marketable features');
    expect(sent()[1].prompt).toContain(summary.trim());
    expect(sent()[1].prompt).not.toContain('f'.repeat(2001));
    expect(sent()[1].prompt).toContain('BRAND VOICE: Casual');
    expect(await usageLabels(2)).toEqual(['variants-summarize', 'description-variants']);
  });

  it('fails when only one variant comes back', async () => {
    fake.script({ text: JSON.stringify({ variants: [JSON.parse(variants).variants[0]] }) });
    await expect(ai.generateDescriptionVariants('f', 'Q', null, true, '', null)).rejects.toThrow(
      'Failed to generate description variants — not enough variants returned',
    );
  });
});

describe('profile and competitor analysis', () => {
  it('extracts the profile with its own label and temperature', async () => {
    fake.script({ text: JSON.stringify({ persona: 'Vaper who wants to quit', painPoints: ['ab', 'cravings after meals'] }) });
    const icp = await ai.extractIdealCustomerProfile('Quit vaping tracker', 'HEALTH_AND_FITNESS', 'Quorvelle');
    expect(icp.persona).toBe('Vaper who wants to quit');
    expect(icp.painPoints).toEqual(['cravings after meals']);
    expect(Date.parse(icp.extractedAt)).not.toBeNaN();
    expect(sent()[0].config).toEqual({ temperature: 0.4, maxOutputTokens: 4096, responseMimeType: 'application/json' });
    expect(sent()[0].prompt).toContain('Category: HEALTH_AND_FITNESS');
    expect(await usageLabels(1)).toEqual(['icp-extraction']);
  });

  it('fails on a reply without persona', async () => {
    fake.script({ text: '{"demographics": ["x"]}' });
    await expect(ai.extractIdealCustomerProfile('f', '', '')).rejects.toThrow('ICP extraction returned invalid persona');
  });

  it('analyses competitor descriptions', async () => {
    fake.script({ text: JSON.stringify({ commonThemes: ['sounds'], gaps: ['offline'], differentiators: ['science'], positioningStatement: 'Unlike X, Q is offline' }) });
    const analysis = await ai.analyzeCompetitorDescriptions([{ appName: 'Calmly', description: 'c'.repeat(60) }], 'features', 'Q');
    expect(analysis).toEqual({ commonThemes: ['sounds'], gaps: ['offline'], differentiators: ['science'], positioningStatement: 'Unlike X, Q is offline' });
    expect(sent()[0].prompt).toContain('COMPETITOR 1: "Calmly"');
    expect(sent()[0].config.temperature).toBe(0.4);
    expect(await usageLabels(1)).toEqual(['competitor-desc-analysis']);
  });
});
