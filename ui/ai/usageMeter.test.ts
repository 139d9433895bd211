import { describe, expect, it } from 'vitest';
import { barWidthPercent, dailyLimit, limitLabel, usageLevel, usagePercent, usageTooltip } from './usageMeter';

describe('Gemini usage meter figures', () => {
  it.each([
    [0, 500, 0, 'green', 1],
    [249, 500, 49.8, 'green', 49.8],
    [250, 500, 50, 'amber', 50],
    [399, 500, 79.8, 'amber', 79.8],
    [400, 500, 80, 'red', 80],
    [900, 500, 100, 'red', 100],
  ])('%i calls of %i → %f %% %s, bar %f %%', (calls, limit, percent, level, bar) => {
    const p = usagePercent(calls, limit);
    expect(p).toBeCloseTo(percent);
    expect(usageLevel(p)).toBe(level);
    expect(barWidthPercent(p)).toBeCloseTo(bar);
  });

  it.each([
    [0, 500],
    [undefined, 500],
    [-3, 500],
    [1500, 1500],
  ])('daily limit of %j is %i', (setting, limit) => {
    expect(dailyLimit(setting)).toBe(limit);
  });

  it.each([
    [500, '500'],
    [999, '999'],
    [1000, '1K'],
    [1500, '1.5K'],
    [2000, '2K'],
    [10000, '10K'],
  ])('limit %i is labelled %s', (limit, label) => {
    expect(limitLabel(limit)).toBe(label);
  });

  // The limit is a stored setting: whatever the row holds, the meter and its tooltip read as
  // plain figures, never "1e+308K", a long decimal, "-0" or NaN.
  it.each([
    [12.1, '12', '12'],
    [10 / 3, '3', '3'],
    [1500.5, '1.5K', '1,501'],
    [-0, '500', '500'],
    [1e308, '1000000000K', '1,000,000,000,000'],
    [-7, '500', '500'],
    [Number.NaN, '500', '500'],
  ])('a stored limit of %d reads as %s, and %s in the tooltip', (setting, label, tooltip) => {
    const limit = dailyLimit(setting);
    expect(limitLabel(limit)).toBe(label);
    expect(usageTooltip({ callsToday: 1, callsThisMonth: 1, tokensToday: 0, tokensThisMonth: 0 }, limit).split('\n')[2]).toBe(
      `Daily limit: ${tooltip} RPD (set in Settings)`,
    );
  });

  it('writes the three tooltip lines', () => {
    const tip = usageTooltip({ callsToday: 12, callsThisMonth: 340, tokensToday: 5400, tokensThisMonth: 120_600 }, 1500);
    expect(tip.split('\n')).toEqual([
      'Today: ~12 calls (~5K tokens est.)',
      'This month: ~340 calls (~121K tokens est.)',
      'Daily limit: 1,500 RPD (set in Settings)',
    ]);
  });
});
