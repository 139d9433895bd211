// The settings page edits a copy of twelve settings and writes it back only on save.

export interface SettingsForm {
  googlePlayServiceAccountPath: string;
  developerName: string;
  developerEmail: string;
  developerWebsite: string;
  developerPhone: string;
  geminiApiKey: string;
  geminiRpdLimit: number;
  notionToken: string;
  notionPageId: string;
  approvalRequired: boolean;
  appendWebsiteToDesc: boolean;
  brandVoice: string;
}

export const defaultDailyLimit = 500;
/**
 * The largest daily limit kept. Far above any quota; beyond it a figure no longer reads back as
 * written (a very large one is stored in exponent form, which the settings reader refuses).
 */
export const maxDailyLimit = 1_000_000_000;

export const emptySettingsForm: SettingsForm = {
  googlePlayServiceAccountPath: '',
  developerName: '',
  developerEmail: '',
  developerWebsite: '',
  developerPhone: '',
  geminiApiKey: '',
  geminiRpdLimit: defaultDailyLimit,
  notionToken: '',
  notionPageId: '',
  approvalRequired: false,
  appendWebsiteToDesc: false,
  brandVoice: 'professional',
};

/** The form copy of the stored settings, with the form's own fallbacks for missing values. */
export function settingsFormFrom(settings: Partial<SettingsForm>): SettingsForm {
  const text = (v: string | undefined) => v ?? '';
  return {
    googlePlayServiceAccountPath: text(settings.googlePlayServiceAccountPath),
    developerName: text(settings.developerName),
    developerEmail: text(settings.developerEmail),
    developerWebsite: text(settings.developerWebsite),
    developerPhone: text(settings.developerPhone),
    geminiApiKey: text(settings.geminiApiKey),
    geminiRpdLimit: settings.geminiRpdLimit ? settings.geminiRpdLimit : defaultDailyLimit,
    notionToken: text(settings.notionToken),
    notionPageId: text(settings.notionPageId),
    approvalRequired: settings.approvalRequired ?? false,
    appendWebsiteToDesc: settings.appendWebsiteToDesc ?? false,
    brandVoice: settings.brandVoice ? settings.brandVoice : 'professional',
  };
}

/** The daily request limit typed into the field: not a number or 0 means the default; at least 1. */
export function dailyLimitFromInput(input: string): number {
  const parsed = Number.parseInt(input, 10);
  return Math.min(maxDailyLimit, Math.max(1, Number.isNaN(parsed) || parsed === 0 ? defaultDailyLimit : parsed));
}

export const brandVoiceChoices = [
  { value: 'professional', label: 'Professional', caption: 'Polished & authoritative' },
  { value: 'casual', label: 'Casual', caption: 'Friendly & approachable' },
  { value: 'technical', label: 'Technical', caption: 'Precise & detailed' },
  { value: 'playful', label: 'Playful', caption: 'Fun & energetic' },
  { value: 'luxury', label: 'Luxury', caption: 'Premium & exclusive' },
] as const;
