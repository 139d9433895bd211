// Stand-in for the shared error model in tests until that module lands; only the two
// classifications the pipeline tests rely on.
import type { ErrorModel } from './publishPipeline';

export const testErrorModel: ErrorModel = {
  errorText: (e) => (e instanceof Error ? e.message : typeof e === 'string' ? e : String(e)),
  classifyError: (text) => {
    const t = text.toLowerCase();
    if (t.includes('not_found') && (t.includes('edit') || t.includes('track')))
      return {
        title: 'First AAB Must Be Uploaded via Console',
        message:
          'Google Play requires the very first AAB to be uploaded manually through the Play Console. After that, Kestrava can handle all subsequent updates via the API.',
        action: 'Open Play Console and upload your first AAB manually.',
        actionUrl: 'https://play.google.com/console',
      };
    return {
      title: 'Something Went Wrong',
      message: text,
      action: 'If this keeps happening, try restarting the app or checking your internet connection.',
    };
  },
  needsPlayConsole: (text) => /not_found|not found|first aab|edit already exists|in_review/.test(text.toLowerCase()),
};
