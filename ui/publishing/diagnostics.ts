// What the API diagnostic tool shows beneath the steps of a `diagnose_app` run.

export interface DiagnosticStep {
  step: string;
  statusCode: number;
  body: string;
  success: boolean;
}

export const DEFAULT_DIAGNOSTIC_PACKAGE = 'com.morvaine.quorvelle';

export const ALL_PASSED_TEXT =
  'All steps passed — the API can see your app. Click the ↻ re-check button on the app card to update it, or delete and re-add.';
export const SOME_FAILED_TEXT = 'One or more steps failed. Check the HTTP status codes above.';

const statusExplanations: { code: number; label: string; text: string }[] = [
  {
    code: 403,
    label: ' 403 = Permission Denied.',
    text: " The service account hasn't been granted access in Play Console, or permissions haven't activated yet (can take up to 24-36 hours).",
  },
  {
    code: 404,
    label: ' 404 = Not Found.',
    text: " The app package name isn't associated with your developer account, or the service account can't see it.",
  },
  {
    code: 401,
    label: ' 401 = Auth Failed.',
    text: ' The service account key may be invalid or expired. Try rotating the key in Google Cloud Console.',
  },
];

/** The explanations of the statuses that occur in the run, always in the order 403, 404, 401. */
export function statusExplanationsFor(steps: DiagnosticStep[]) {
  const seen = new Set(steps.map((s) => s.statusCode));
  return statusExplanations.filter((e) => seen.has(e.code));
}

/** Keeps only well-formed steps of a reply, so a malformed answer cannot break the page. */
export function readDiagnosticSteps(reply: unknown): DiagnosticStep[] {
  if (!Array.isArray(reply)) return [];
  return reply
    .filter((s): s is Record<string, unknown> => typeof s === 'object' && s !== null)
    .map((s) => ({
      step: typeof s.step === 'string' ? s.step : '',
      statusCode: typeof s.statusCode === 'number' ? s.statusCode : 0,
      body: typeof s.body === 'string' ? s.body : '',
      success: s.success === true,
    }));
}
