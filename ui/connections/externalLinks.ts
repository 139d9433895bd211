// Vendor pages the setup screens link to; they open in the system browser.

export const externalLinks = {
  cloudServiceAccounts: 'https://console.cloud.google.com/iam-admin/serviceaccounts',
  playApiLibrary: 'https://console.cloud.google.com/apis/library/androidpublisher.googleapis.com',
  playConsole: 'https://play.google.com/console',
  aiStudioApiKeys: 'https://aistudio.google.com/app/apikey',
  aiStudioUsage: 'https://aistudio.google.com/usage',
  notionIntegrations: 'https://www.notion.so/my-integrations',
} as const;

/** The host named in the Gemini key test's refusal line. */
export const aiStudioHost = 'aistudio.google.com';
