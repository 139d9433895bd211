// Small checks the steps share.

import type { PrivacyPolicy } from './wizardState';

/** True for an absolute http or https address (after trimming); nothing else is a web page. */
export function isValidUrl(text: string): boolean {
  const trimmed = text.trim();
  if (!trimmed) return false;
  try {
    const url = new URL(trimmed);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '';
  } catch {
    return false;
  }
}

/** The colour of a character counter: red over the limit, amber above 90 %, else dim. */
export function counterColorClass(count: number, limit: number): string {
  const ratio = count / limit;
  if (ratio > 1) return 'text-red-400';
  if (ratio > 0.9) return 'text-amber-400';
  return 'text-kst-text-dim';
}

/**
 * The privacy-policy address of the chosen method, as the section holds it: the typed address, or
 * the Notion page that was published; a text to host elsewhere has none. The listing draft takes
 * it trimmed, the console's form as it is.
 */
export function chosenPrivacyPolicyAddress(policy: Pick<PrivacyPolicy, 'method' | 'existingUrl' | 'notionUrl'>): string {
  if (policy.method === 'existing_url') return policy.existingUrl;
  if (policy.method === 'notion_auto' && policy.notionUrl) return policy.notionUrl;
  return '';
}
