import { describe, expect, it } from 'vitest';
import { geminiUsageLabels, sentGeminiRequests, sharedGeminiFake } from '../test/geminiFake';
import { publicListing } from '../test/listings';
import { freshGeminiModule } from '../test/freshGeminiModule';
import type { PublicListing } from '../api/types';
import { normalizeIdeas, normalizeMarketAnalysis } from './prebuildDocuments';

type Prompts = typeof import('./prebuildPrompts');

const fake = sharedGeminiFake();
let prompts: Prompts;
const env = freshGeminiModule(() => import('./prebuildPrompts'), (loaded) => (prompts = loaded));

const sent = () => sentGeminiRequests(fake);
const usageLabels = (count: number) => geminiUsageLabels(env.shell, count);

const listing = (i: number, extra: Partial<PublicListing> = {}): PublicListing =>
  publicListing(`com.example.app${i}`, { appName: `Crumbwell ${i}`, developer: `Dev ${i}`, rating: '4.0', ratingCount: '100', ...extra });

describe('analyzeAppIdeaMarket', () => {
  it('with no competitors reports zeros, on its own label and settings', async () => {
    fake.script({ text: JSON.stringify({ verdict: 'green-light', verdictScore: 9 }) });
    const doc = await prompts.analyzeAppIdeaMarket('An idea long enough to analyse', '', [], '');
    expect(doc.verdictScore).toBe(9);
    const [{ prompt, config }] = sent();
    expect(config).toEqual({ temperature: 0.7, maxOutputTokens: 16384, responseMimeType: 'application/json' });
    expect(prompt).toContain('a brutally honest mobile app market analyst and startup advisor');
    expect(prompt).toContain('APP IDEA DESCRIPTION:\n"An idea long enough to analyse"');
    expect(prompt).toContain('SUGGESTED CATEGORY: Not specified');
    expect(prompt).toContain('NICHE SEARCH QUERY USED: ""');
    expect(prompt).toContain('Market stats: 0 competitors found, avg rating: 0.0, avg reviews: 0');
    expect(prompt).not.toContain('Crumbwell');
    expect(await usageLabels(1)).toEqual(['prebuild-market']);
  });

  it('reads "1,234" as 1234 and "10K" as 10, lists 10 of 12 and counts all', async () => {
    fake.script({ text: '{}' });
    const twelve = Array.from({ length: 12 }, (_, i) => listing(i, { rating: i === 0 ? 'n/a' : '4.4', ratingCount: i === 0 ? '1,234' : i === 1 ? '10K' : '' }));
    const unusable = [listing(90, { fetchError: 'HTTP 404' }), listing(91, { appName: '' })];
    await prompts.analyzeAppIdeaMarket('idea', 'HEALTH_AND_FITNESS', [...twelve, ...unusable], 'track sourdough');
    const { prompt } = sent()[0];
    const lines = prompt.split('\n').filter((l) => l.startsWith('- "Crumbwell'));
    expect(lines).toHaveLength(10);
    expect(lines[0]).toBe('- "Crumbwell 0" (pkg: com.example.app0, rating: "n/a", reviews: 1,234, dev: "Dev 0")');
    expect(lines[2]).toBe('- "Crumbwell 2" (pkg: com.example.app2, rating: 4.4, reviews: N/A, dev: "Dev 2")');
    // (1234 + 10) / 12 = 103.67; (11 × 4.4) / 12 = 4.03
    expect(prompt).toContain('Market stats: 12 competitors found, avg rating: 4.0, avg reviews: 104');
    expect(prompt).toContain('SUGGESTED CATEGORY: "HEALTH_AND_FITNESS"');
    expect(prompt).toContain('NICHE SEARCH QUERY USED: "track sourdough"');
  });

  it.each([
    { verdict: 'green-light', score: 6, expected: 8, warned: '[Kestrava] Prebuild verdict "green-light" with score 6 — clamping to 8-10' },
    { verdict: 'red-flag', score: 7, expected: 4, warned: '[Kestrava] Prebuild verdict "red-flag" with score 7 — clamping to 1-4' },
    { verdict: 'proceed-with-caution', score: 8, expected: 8, warned: null },
    { verdict: 'maybe', score: 2, expected: 2, warned: null },
    { verdict: 'green-light', score: '9', expected: 9, warned: null },
    { verdict: 'green-light', score: 'x', expected: null, warned: null },
  ])('$verdict scored $score ends at $expected', async ({ verdict, score, expected, warned }) => {
    fake.script({ text: JSON.stringify({ verdict, verdictScore: score, verdictSummary: 'S' }) });
    const doc = await prompts.analyzeAppIdeaMarket('idea', '', [], 'q');
    expect(doc.verdictScore).toBe(expected);
    expect(doc.verdictSummary).toBe('S');
    const prebuildWarnings = env.warn.mock.calls.map((c) => String(c[0])).filter((t) => t.includes('Prebuild verdict'));
    expect(prebuildWarnings).toEqual(warned ? [warned] : []);
  });

  it('refuses a reply that is not an object', async () => {
    fake.script({ text: '["green-light"]' });
    await expect(prompts.analyzeAppIdeaMarket('idea', '', [], 'q')).rejects.toThrow('not a JSON object');
  });
});

describe('generateAppIdeas', () => {
  it('fills the profile defaults and corrects scores, best first with ties in order', async () => {
    fake.script({
      text: JSON.stringify({
        reasoning: 'R',
        ideas: [
          { name: 'No Score' },
          { name: 'Twelve', verdictScore: 12 },
          { name: 'Tie A', verdict: 'proceed-with-caution', verdictScore: 7 },
          { name: 'Tie B', verdict: 'proceed-with-caution', verdictScore: 7 },
          { name: 'Red', verdict: 'red-flag', verdictScore: 9 },
          'not an idea',
        ],
      }),
    });
    const doc = await prompts.generateAppIdeas('', '', '');
    expect(doc.ideas.map((i) => [i.name, i.verdictScore, i.verdict])).toEqual([
      ['Twelve', 10, 'green-light'],
      ['Tie A', 7, 'proceed-with-caution'],
      ['Tie B', 7, 'proceed-with-caution'],
      ['No Score', 5, 'high-risk'],
      ['Red', 4, 'red-flag'],
    ]);
    expect(env.warn.mock.calls.map((c) => String(c[0]))).toContain('[Kestrava] Idea "Red" verdict "red-flag" with score 9 — clamping to 1-4');
    const [{ prompt, config }] = sent();
    expect(config).toEqual({ temperature: 0.7, maxOutputTokens: 16384, responseMimeType: 'application/json' });
    expect(prompt).toContain('ONLY recommends apps in genuinely UNDERSERVED niches');
    expect(prompt).toContain('Interests/Passions: Not specified');
    expect(prompt).toContain('Skills/Strengths: General mobile development');
    expect(prompt).toContain('Categories to avoid: None specified');
    expect(prompt).toContain('DEATH ZONES for solo developers');
    expect(await usageLabels(1)).toEqual(['idea-generator']);
  });

  it('passes the profile and leaves a reply without ideas uncorrected', async () => {
    fake.script({ text: JSON.stringify({ reasoning: 'nothing fits' }) });
    const doc = await prompts.generateAppIdeas('pottery, beekeeping', 'React Native, AI / ML', 'Social, Dating');
    expect(doc).toEqual({ ideas: [], reasoning: 'nothing fits' });
    expect(sent()[0].prompt).toContain('Interests/Passions: "pottery, beekeeping"');
    expect(sent()[0].prompt).toContain('Skills/Strengths: "React Native, AI / ML"');
    expect(sent()[0].prompt).toContain('Categories to avoid: "Social, Dating"');
  });
});

describe('normalisers', () => {
  it('give every market key its type', () => {
    const doc = normalizeMarketAnalysis({
      verdict: 'high-risk',
      verdictScore: 5,
      barriers: 'many',
      topCompetitors: null,
      opportunities: [{ opportunity: 'Gap', impact: 3, detail: { x: 1 } }, 'stray', null],
      monetizationPotential: 'subscriptions',
      budgetToCompete: { minimum: 50, recommended: '$200/month' },
      differentiatorSuggestions: ['a', 2, 'b'],
    });
    expect(doc).toMatchObject({
      barriers: [],
      topCompetitors: [],
      opportunities: [{ opportunity: 'Gap', impact: '3', detail: '' }],
      monetizationPotential: { model: '', estimate: '', reasoning: '' },
      budgetToCompete: { minimum: '$50', recommended: '$200/month', reasoning: '' },
      differentiatorSuggestions: ['a', 'b'],
      finalAdvice: '',
      timeToTraction: '',
    });
  });

  it('give ideas an empty list when the key is an object', () => {
    expect(normalizeIdeas({ ideas: { name: 'x' }, reasoning: 7 })).toEqual({ ideas: [], reasoning: '7' });
    expect(() => normalizeIdeas('ideas')).toThrow();
  });
});
