// The readers every reply and cached entry passes, fed the figures a model (or an old or edited
// cache entry) can hold: JSON's 1e400 parses as Infinity, 400 digits as text read as Infinity too.

import { describe, expect, it, vi } from 'vitest';
import { normalizeMarketAnalysis } from '../../research/prebuildDocuments';
import { readReviewSummary, reviewTotal } from '../reviewSummary';
import { readBreakout, readConversion, readReputation } from './growthPrompts';
import { readSearchSimulation, readTopicClusters } from './keywordPrompts';
import { readBarrier } from './marketPrompts';

const reply = (json: string): unknown => JSON.parse(json);
const digits400 = '9'.repeat(400);

describe('breakout figures', () => {
  it.each([
    ['"Top 500"', '500'],
    ['"Top 1,000"', '1000'],
    ['"#250"', '250'],
    ['500', '500'],
    ['"Top 200-500"', '200-500'],
    ['-5', ''],
    ['0', ''],
    ['1e308', ''],
    ['1e400', ''],
    [`"${digits400}"`, ''],
  ])('a target rank of %s reads %j', (value, rank) => {
    expect(readBreakout(reply(`{"targetRank": ${value}}`)).targetRank).toBe(rank);
  });

  it.each([
    ['"$500"', '500'],
    ['"$1,500/mo"', '1500'],
    ['"$300-800/month"', '300-800'],
    ['750', '750'],
    ['-500', ''],
    [`"$${digits400}"`, ''],
  ])('a monthly budget of %s reads %j', (value, monthly) => {
    expect(readBreakout(reply(`{"withBudget": {"recommendedMonthly": ${value}, "verdict": "Paid."}}`)).withBudget?.recommendedMonthly).toBe(monthly);
  });

  it('keeps installs, days and scores within their ranges', () => {
    const result = readBreakout(reply(`{
      "difficultyScore": 14, "estimatedInstalls": -50, "timeframeDays": -30,
      "organicOnly": {"realisticInstalls": "${digits400}", "timeframeDays": 1e400, "verdict": "Slow."},
      "factors": [{"label": "A", "score": -3, "weight": "high"}, {"label": "B", "score": 42, "weight": "low"}, {"label": "C", "score": 1e400}]
    }`));
    expect(result).toMatchObject({ difficultyScore: 10, estimatedInstalls: '', timeframeDays: undefined });
    expect(result.organicOnly).toEqual({ realisticInstalls: '', timeframeDays: undefined, verdict: 'Slow.' });
    expect(result.factors.map((f) => f.score)).toEqual([1, 10, undefined]);
  });
});

describe('overall scores', () => {
  const quiet = () => vi.spyOn(console, 'warn').mockImplementation(() => {});

  it.each([
    ['an overall of 143 without factors', '{"overallScore": 143}', 100, []],
    ['an overall of -1200 without factors', '{"overallScore": -1200}', 0, []],
    ['an overall of 1e400 beside its factors', '{"overallScore": 1e400, "factors": [{"score": 20, "maxScore": 25}]}', 20, [20]],
    ['a negative maximum', '{"overallScore": 30, "factors": [{"score": 10, "maxScore": -25}, {"score": 20, "maxScore": -25}]}', 30, [10, 20]],
    ['a maximum of 1e308', '{"factors": [{"score": 1e308, "maxScore": 1e308}]}', 25, [25]],
  ])('brand: %s', (_case, json, overall, scores) => {
    quiet();
    const result = readReputation(reply(json));
    expect(result.overallScore).toBe(overall);
    expect(result.factors.map((f) => f.score)).toEqual(scores);
    expect(result.factors.every((f) => f.maxScore === 25)).toBe(true);
  });

  it.each([
    ['an overall of 143 without categories', '{"overallScore": 143}', 100, []],
    ['an overall of -1200 without categories', '{"overallScore": -1200}', 0, []],
    ['a category above its maximum', '{"overallScore": 50, "categories": [{"name": "Social Proof", "score": 300, "maxScore": 100}]}', 100, [100]],
    ['a negative maximum', '{"categories": [{"name": "Social Proof", "score": 40, "maxScore": -100}]}', 40, [40]],
  ])('conversion: %s', (_case, json, overall, scores) => {
    quiet();
    const result = readConversion(reply(json));
    expect(result.overallScore).toBe(overall);
    expect(result.categories.map((c) => c.score)).toEqual(scores);
  });
});

describe('counts and scales of the other readers', () => {
  it('review counts beyond any exact count read 0, so the total stays finite', () => {
    const summary = readReviewSummary(reply('{"positive": 1e308, "neutral": 1e308, "negative": -4, "mixed": 3, "topIssues": [{"topic": "Crash", "count": 1e400}]}'))!;
    expect(summary).toMatchObject({ positive: 0, neutral: 0, negative: 0, mixed: 3, topIssues: [{ topic: 'Crash', count: 0 }] });
    expect(reviewTotal(summary)).toBe(3);
  });

  it.each([
    ['"Galaxy" with 42', '"Galaxy"', '42', 'Easy', 10],
    ['"Galaxy" with -5', '"Galaxy"', '-5', 'War Zone', 1],
    ['"Galaxy" with 1e308', '"Galaxy"', '1e308', 'Easy', 10],
    ['"Hard" with 1e308', '"Hard"', '1e308', 'Hard', 5],
  ])('a stored barrier labelled %s keeps its score on the scale', (_case, label, score, difficulty, shown) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(readBarrier(reply(`{"difficulty": ${label}, "difficultyScore": ${score}}`))).toMatchObject({ difficulty, difficultyScore: shown });
  });

  it('keeps a stored barrier\'s averages within their ranges', () => {
    const barrier = readBarrier(reply('{"difficulty": "Hard", "difficultyScore": 4, "appsAnalyzed": -3, "avgRating": 9, "avgReviewCount": 1e400, "avgTitleLength": -2}'))!;
    expect(barrier).toMatchObject({ appsAnalyzed: 0, avgRating: 5, avgReviewCount: 0, avgTitleLength: 0 });
  });

  it('drops mock ranks below 1 and word counts that are no count', () => {
    const simulation = readSearchSimulation(reply('{"mockResults": [{"rank": -3}, {"rank": 0}, {"rank": 4.4}, {"rank": 1e400}]}'));
    expect(simulation.mockResults.map((r) => r.rank)).toEqual([null, null, 4, null]);
    const topics = readTopicClusters(reply('{"clusters": [{"wordCount": 1e308}, {"wordCount": -7}, {"wordCount": 12}]}'));
    expect(topics.clusters.map((c) => c.wordCount)).toEqual([0, 0, 12]);
  });

  it.each([
    ['42', 10],
    ['-5', 1],
    ['1e308', 10],
    ['1e400', null],
    ['7', 7],
  ])('a market analysis score of %s with an unknown verdict reads %j', (score, shown) => {
    expect(normalizeMarketAnalysis(reply(`{"verdict": "maybe", "verdictScore": ${score}}`)).verdictScore).toBe(shown);
  });
});
