// Turns a failure (a command's error text, a Gemini or database error) into what the user sees.

export interface ClassifiedError {
  title: string;
  message: string;
  action: string;
  actionUrl?: string;
}

export const playConsoleUrl = 'https://play.google.com/console';
export const cloudApiDashboardUrl = 'https://console.cloud.google.com/apis/dashboard';
export const geminiPricingUrl = 'https://ai.google.dev/pricing';
export const geminiApiKeysUrl = 'https://aistudio.google.com/app/apikey';

export const geminiRateLimitMessage =
  'Gemini API rate limited — please wait 60 seconds and try again. The free tier allows 15 requests per minute.';

/** The text of a failure: an error's message, a text as it is, anything else in text form. */
export function errorText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (value !== null && typeof value === 'object') {
    const message = (value as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return String(value);
}

const has = (text: string, ...needles: string[]) => needles.some((needle) => text.includes(needle));

interface Rule extends ClassifiedError {
  test: (lower: string) => boolean;
}

const firstAabTitle = 'First AAB Must Be Uploaded via Console';

// Order matters: the first rule that holds decides (a Gemini 429 with RESOURCE_EXHAUSTED is
// a rate limit, rule 1, not rule 3).
const rules: readonly Rule[] = [
  {
    test: (t) => has(t, '429', 'rate limit', 'too many requests', 'quota exceeded'),
    title: 'Google Play API Rate Limited',
    message:
      "You've hit Google Play's API rate limit. This happens when too many requests are sent in a short time. The limit resets automatically.",
    action: 'Wait 60 seconds, then try again. If this keeps happening, space out your analyses.',
  },
  {
    test: (t) => has(t, 'ratelimitexceeded', 'userratelimitexceeded'),
    title: 'API Quota Exceeded',
    message:
      'Your Google Play Developer API daily quota has been reached. Google allows a limited number of requests per day.',
    action: 'Try again tomorrow, or check your API quotas in Google Cloud Console.',
    actionUrl: cloudApiDashboardUrl,
  },
  {
    test: (t) => has(t, 'resource_exhausted', 'resource exhausted') || (t.includes('gemini') && t.includes('quota')),
    title: 'Gemini API Quota Reached',
    message: "You've reached the Gemini API rate limit. The free tier allows 15 requests per minute and 1,500 per day.",
    action: 'Wait a minute and try again. Consider upgrading to a paid Gemini plan for higher limits.',
    actionUrl: geminiPricingUrl,
  },
  {
    test: (t) => t.includes('permission_denied') && t.includes('gemini'),
    title: 'Gemini API Key Invalid',
    message: 'Your Gemini API key was rejected. It may have expired or been revoked.',
    action: 'Go to Settings and enter a valid Gemini API key.',
    actionUrl: geminiApiKeysUrl,
  },
  {
    test: (t) => t.includes('not_found') && has(t, 'edit', 'track'),
    title: firstAabTitle,
    message:
      'Google Play requires the very first AAB to be uploaded manually through the Play Console. After that, Kestrava can handle all subsequent updates via the API.',
    action: 'Open Play Console and upload your first AAB manually.',
    actionUrl: playConsoleUrl,
  },
  {
    test: (t) => has(t, '404', 'not found') && has(t, 'listing', 'bundle', 'version'),
    title: firstAabTitle,
    message:
      "This looks like a new app that hasn't had its first release yet. Google Play requires the initial AAB to be uploaded through the Play Console.",
    action: 'Open Play Console, upload your first AAB, then retry from Kestrava.',
    actionUrl: playConsoleUrl,
  },
  {
    test: (t) => t.includes('apk') && t.includes('not found'),
    title: 'No APK/AAB Found',
    message:
      "This app doesn't have any uploaded binaries yet. The first AAB must be uploaded through the Play Console before Kestrava can manage releases.",
    action: 'Upload your first AAB in the Play Console.',
    actionUrl: playConsoleUrl,
  },
  {
    test: (t) => has(t, 'invalid_grant', 'token expired', 'refresh token'),
    title: 'Authentication Expired',
    message: "Your Google account connection has expired. You'll need to re-authenticate.",
    action: 'Go to Settings → Google Account and sign in again.',
  },
  {
    test: (t) => has(t, 'unauthorized', '401'),
    title: 'Not Authorized',
    message:
      "Your Google account doesn't have permission for this action. Make sure you're signed in with the account that owns this app.",
    action: 'Check your account permissions in the Play Console.',
    actionUrl: playConsoleUrl,
  },
  {
    test: (t) => has(t, 'network', 'fetch failed', 'econnrefused', 'timeout'),
    title: 'Connection Error',
    message: "Couldn't reach the server. Check your internet connection and try again.",
    action: 'Verify your internet connection is working, then retry.',
  },
  {
    test: (t) => has(t, 'ssl', 'certificate'),
    title: 'SSL/TLS Error',
    message: 'There was a secure connection issue. This can happen with corporate firewalls or VPNs.',
    action: "Try disabling your VPN temporarily, or check your system's certificate settings.",
  },
  {
    test: (t) => has(t, 'changes cannot be sent for review', 'pending', 'in_review'),
    title: 'App Under Review',
    message:
      "There's already a pending submission for this app. You can't push changes until Google finishes reviewing the current one.",
    action: 'Wait for the current review to complete before submitting new changes.',
  },
  {
    test: (t) => t.includes('edit already exists'),
    title: 'Active Edit in Progress',
    message:
      'Another edit session is open for this app (possibly in the Play Console). Only one edit can be active at a time.',
    action: 'Close any open edits in the Play Console, then try again.',
    actionUrl: playConsoleUrl,
  },
  {
    test: (t) => t.includes('title') && t.includes('too long'),
    title: 'App Name Too Long',
    message: 'Google Play limits app names to 30 characters.',
    action: 'Shorten your app name to 30 characters or fewer.',
  },
  {
    test: (t) => t.includes('description') && t.includes('too long'),
    title: 'Description Too Long',
    message: 'Google Play limits full descriptions to 4,000 characters.',
    action: 'Trim your description to 4,000 characters or fewer.',
  },
  {
    test: (t) => t.includes('json') && has(t, 'parse', 'unexpected'),
    title: 'AI Response Format Error',
    message: 'The AI returned an unexpected response format. This occasionally happens and usually works on retry.',
    action: 'Try running the analysis again.',
  },
];

/** The classification of an error text; every text gets one (the fallback at least). */
export function classifyError(text: string): ClassifiedError {
  const lower = text.toLowerCase();
  const rule = rules.find((candidate) => candidate.test(lower));
  if (!rule) {
    return {
      title: 'Something Went Wrong',
      message: text,
      action: 'If this keeps happening, try restarting the app or checking your internet connection.',
    };
  }
  const { test: _test, ...classified } = rule;
  return classified;
}

export function isRateLimitError(text: string): boolean {
  return has(
    text.toLowerCase(),
    '429',
    'rate limit',
    'too many requests',
    'quota exceeded',
    'ratelimitexceeded',
    'resource_exhausted',
    'resource exhausted',
  );
}

/** One line for the user about any failure value. */
export function userErrorMessage(value: unknown): string {
  const text = errorText(value);
  if (isRateLimitError(text)) return geminiRateLimitMessage;
  const { title, message, action } = classifyError(text);
  return `${title}: ${message} ${action}`;
}

/** Whether a failed Play step should offer the Play Console. */
export function needsPlayConsole(text: string): boolean {
  const lower = text.toLowerCase();
  if (has(lower, 'not_found', 'not found', 'first aab', 'edit already exists', 'in_review')) return true;
  return lower.includes('404') && has(lower, 'listing', 'bundle', 'version', 'edit', 'track');
}
