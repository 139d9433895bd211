import { describe, expect, it } from 'vitest';
import { dailyLimitFromInput, emptySettingsForm, settingsFormFrom } from './settingsForm';

describe('the settings form', () => {
  it.each([
    ['0', 500],
    ['', 500],
    ['abc', 500],
    ['-5', 1],
    ['1', 1],
    ['1500', 1500],
    ['12.7', 12],
    ['1000000000', 1_000_000_000],
    ['1000000000000000000000', 1_000_000_000],
  ])('daily limit typed as %j is stored as %i', (input, expected) => {
    expect(dailyLimitFromInput(input)).toBe(expected);
  });

  it('takes the stored values with its own fallbacks', () => {
    expect(settingsFormFrom({})).toEqual(emptySettingsForm);
    expect(settingsFormFrom({ geminiRpdLimit: 0, brandVoice: '', developerName: 'A' })).toEqual({
      ...emptySettingsForm,
      developerName: 'A',
    });
    expect(settingsFormFrom({ geminiRpdLimit: 42, brandVoice: 'luxury', appendWebsiteToDesc: true })).toEqual({
      ...emptySettingsForm,
      geminiRpdLimit: 42,
      brandVoice: 'luxury',
      appendWebsiteToDesc: true,
    });
  });
});
