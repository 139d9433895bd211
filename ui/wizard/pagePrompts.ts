// The two public pages the wizard has Gemini write: the privacy policy and the account-deletion
// instructions. Both answer plain text for the user to review before anything is published.

import { generateText } from '../ai/gemini';
import { quoted } from '../ai/promptBlocks';

const pageTokens = 8192;

/** A list of entries for a prompt, each quoted: the entries may come from an imported file. */
const quotedList = (items: readonly string[]): string => items.map((item) => quoted(item)).join(', ');

/** The date written into a policy, in the long English form legal pages use. */
export function policyDate(now: Date): string {
  return new Intl.DateTimeFormat('en-US', { year: 'numeric', month: 'long', day: 'numeric' }).format(now);
}

export function privacyPolicyPrompt(appName: string, dataTypes: readonly string[], purposes: readonly string[], now: Date): string {
  return [
    'Generate a privacy policy for an Android app.',
    '',
    `App name: ${quoted(appName)}`,
    `Data collected: ${quotedList(dataTypes)}`,
    `Purposes: ${quotedList(purposes)}`,
    '',
    'Requirements:',
    '- GDPR compliant',
    '- CCPA compliant',
    "- Include sections: Information Collection, Use of Information, Data Sharing, Data Retention, Security, Children's Privacy, Changes to Policy, Contact",
    '- Professional legal language but readable',
    '- Include placeholder [YOUR EMAIL] for contact',
    // The model has no clock of its own: left to itself it invents a date.
    `- Date it ${policyDate(now)} (use exactly this date)`,
    '',
    'Return ONLY the privacy policy text, no markdown formatting.',
  ].join('\n');
}

export function generatePrivacyPolicy(
  appName: string,
  dataTypes: readonly string[],
  purposes: readonly string[],
  now: Date = new Date(),
): Promise<string> {
  return generateText(privacyPolicyPrompt(appName, dataTypes, purposes, now), pageTokens, 'privacy-policy');
}

export function accountDeletionPrompt(
  appName: string,
  developer: string,
  contactEmail: string,
  dataTypes: readonly string[],
  deletionMethod: string,
): string {
  return [
    'Generate an account and data deletion instruction page for an Android app.',
    '',
    `App name: ${quoted(appName)}`,
    `Developer: ${quoted(developer)}`,
    `Contact email: ${quoted(contactEmail)}`,
    `Data types collected: ${dataTypes.length > 0 ? quotedList(dataTypes) : 'App usage data, device identifiers'}`,
    `How users delete their account: ${deletionMethod ? quoted(deletionMethod) : 'Contact developer via email'}`,
    '',
    'Requirements:',
    '- Clear, simple language a non-technical user can follow',
    '- Step-by-step instructions for how to request deletion',
    '- List what data gets deleted',
    '- State how long deletion takes (say "within 30 days" if unsure)',
    '- Include the contact email for manual requests',
    '- A section about what happens after deletion',
    '- Keep it SHORT — one page, no legal jargon',
    '- Do NOT use markdown formatting — plain text with line breaks only',
    '',
    'Return ONLY the page content text.',
  ].join('\n');
}

export function generateAccountDeletionPage(
  appName: string,
  developer: string,
  contactEmail: string,
  dataTypes: readonly string[],
  deletionMethod: string,
): Promise<string> {
  return generateText(accountDeletionPrompt(appName, developer, contactEmail, dataTypes, deletionMethod), pageTokens, 'account-deletion');
}
