/** The user's settings; each key is also the key of its row in the `settings` table. */
export interface AppSettings {
  googlePlayServiceAccountPath: string;
  geminiApiKey: string;
  geminiRpdLimit: number;
  notionToken: string;
  notionPageId: string;
  developerName: string;
  developerEmail: string;
  developerWebsite: string;
  developerPhone: string;
  onboardingComplete: boolean;
  approvalRequired: boolean;
  appendWebsiteToDesc: boolean;
  brandVoice: string;
  prebuildInterests: string;
  prebuildSkills: string[];
  prebuildAvoidCategories: string[];
}

export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  googlePlayServiceAccountPath: '',
  geminiApiKey: '',
  geminiRpdLimit: 500,
  notionToken: '',
  notionPageId: '',
  developerName: '',
  developerEmail: '',
  developerWebsite: '',
  developerPhone: '',
  onboardingComplete: false,
  approvalRequired: false,
  appendWebsiteToDesc: false,
  brandVoice: 'professional',
  prebuildInterests: '',
  prebuildSkills: [],
  prebuildAvoidCategories: [],
});

/** The sixteen keys, in their fixed order. */
export const settingsKeys = Object.keys(defaultSettings) as (keyof AppSettings)[];

/** A fresh copy of the defaults (the lists are not shared). */
export function defaultSettingsRecord(): AppSettings {
  return { ...defaultSettings, prebuildSkills: [], prebuildAvoidCategories: [] };
}
