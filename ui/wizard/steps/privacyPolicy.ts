// What the privacy-policy step decides without a view: which methods can be chosen, when the
// step is ready, what the generator is told about the app's data, and how its answer is shown.

import type { AppSettings } from '../../stores/settingsStore';
import type { DataSafety, PrivacyPolicy, PrivacyPolicyMethod } from '../wizardState';
import { isValidUrl } from '../wizardFields';

export interface PolicyMethodCard {
  method: PrivacyPolicyMethod;
  title: string;
  text: string;
}

export const policyMethodCards: readonly PolicyMethodCard[] = [
  { method: 'existing_url', title: 'Existing URL', text: 'I already have a privacy policy hosted somewhere' },
  { method: 'notion_auto', title: 'Auto-publish', text: 'Generate with AI & publish to Notion' },
  { method: 'text_only', title: 'Text Only', text: 'Generate text to host yourself' },
];

type KeySettings = Pick<AppSettings, 'geminiApiKey' | 'notionToken' | 'notionPageId'>;

const isSet = (value: string | undefined) => (value ?? '').trim() !== '';

export function policyMethodAvailable(method: PrivacyPolicyMethod, settings: KeySettings): boolean {
  switch (method) {
    case 'existing_url':
      return true;
    case 'notion_auto':
      return isSet(settings.notionToken) && isSet(settings.notionPageId) && isSet(settings.geminiApiKey);
    case 'text_only':
      return isSet(settings.geminiApiKey);
  }
}

export function privacyPolicyReady(section: PrivacyPolicy): boolean {
  switch (section.method) {
    case 'existing_url':
      return isValidUrl(section.existingUrl);
    case 'notion_auto':
      return !!section.notionUrl;
    case 'text_only':
      return section.generatedText.trim() !== '';
  }
}

export interface DataSafetySummary {
  dataTypes: string[];
  purposes: string[];
}

export const fallbackPolicySummary: DataSafetySummary = {
  dataTypes: ['App usage data', 'Device identifiers'],
  purposes: ['App functionality', 'Analytics'],
};

export function dataSafetySummary(dataSafety: Pick<DataSafety, 'dataTypes'>): DataSafetySummary {
  const collected = dataSafety.dataTypes.filter((entry) => entry.collected);
  const purposes: string[] = [];
  for (const entry of collected) if (entry.purpose && !purposes.includes(entry.purpose)) purposes.push(entry.purpose);
  return { dataTypes: collected.map((entry) => entry.type), purposes };
}

/** Written where the user has no e-mail address in the settings; a warning says so. */
export const placeholderPolicyEmail = 'privacy@example.com';
export const placeholderSupportEmail = 'support@example.com';

export function fillPolicyPlaceholders(text: string, developerEmail: string, developerName: string): string {
  const email = developerEmail.trim() || placeholderPolicyEmail;
  const name = developerName.trim() || 'Developer';
  return text.split('[YOUR EMAIL]').join(email).split('[DEVELOPER NAME]').join(name);
}

export const policyPreviewLength = 500;

export function policyPreview(text: string): string {
  return text.length > policyPreviewLength ? `${text.slice(0, policyPreviewLength)}...` : text;
}
