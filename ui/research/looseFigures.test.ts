// The numbers Growth Intel, Prebuild and the reply readers write into shown text, read back for
// the values a stored entry or a model reply can hold.
import { describe, expect, it } from 'vitest';
import { asText, grouped } from '../analytics/prompts/replyShape';
import { marketLabel, nicheContext } from './budgetPlanner';

const barrier = (difficultyScore: number) => ({ difficulty: 'Hard', difficultyScore, avgRating: null, avgReviewCount: null });

describe('figures in Growth Intel and the reply readers', () => {
  it.each([
    { value: 4, label: '4/10', text: '4', count: '4' },
    { value: 12.1 + 20.2, label: '10/10', text: '32.3', count: '32' },
    { value: 10 / 3, label: '3.3/10', text: '3.33', count: '3' },
    { value: -0, label: '0/10', text: '0', count: '0' },
    { value: 1e308, label: '10/10', text: '', count: '--' },
    { value: -7, label: '0/10', text: '-7', count: '--' },
    { value: 0.1 + 0.2, label: '0.3/10', text: '0.3', count: '0' },
  ])('$value: difficulty $label, text "$text", count "$count"', ({ value, label, text, count }) => {
    expect(marketLabel('TOOLS', barrier(value))).toBe(`Tools (difficulty ${label}, 10 = easiest)`);
    expect(nicheContext({ shortDescription: '', appName: 'x', barrier: barrier(value), competitorCount: 0 })).toContain(`Market difficulty: Hard (${label}, 10 = easiest)`);
    expect(asText(value, 'none')).toBe(text === '' ? 'none' : text);
    expect(grouped(value)).toBe(count);
  });

  it('keeps the text of valid counts', () => {
    expect(grouped(12345.6)).toBe('12,346');
    expect(grouped(NaN)).toBe('--');
  });
});
