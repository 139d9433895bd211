import { describe, expect, it } from 'vitest';
import {
  classifyError,
  cloudApiDashboardUrl,
  errorText,
  geminiApiKeysUrl,
  geminiPricingUrl,
  geminiRateLimitMessage,
  isRateLimitError,
  needsPlayConsole,
  playConsoleUrl,
  userErrorMessage,
} from './index';

const notFoundEditBody =
  'Create edit failed: {"error":{"code":404,"message":"No edit found for this app.","status":"NOT_FOUND"}}';

describe('classifyError', () => {
  it.each([
    { text: 'Gemini API error 429: {"error":{"status":"RESOURCE_EXHAUSTED"}}', title: 'Google Play API Rate Limited', url: undefined },
    { text: 'Too Many Requests', title: 'Google Play API Rate Limited', url: undefined },
    { text: 'Get listing failed: {"reason":"rateLimitExceeded"}', title: 'API Quota Exceeded', url: cloudApiDashboardUrl },
    { text: 'userRateLimitExceeded', title: 'API Quota Exceeded', url: cloudApiDashboardUrl },
    { text: 'RESOURCE_EXHAUSTED', title: 'Gemini API Quota Reached', url: geminiPricingUrl },
    { text: 'Gemini daily quota used up', title: 'Gemini API Quota Reached', url: geminiPricingUrl },
    { text: 'Gemini: PERMISSION_DENIED', title: 'Gemini API Key Invalid', url: geminiApiKeysUrl },
    { text: notFoundEditBody, title: 'First AAB Must Be Uploaded via Console', url: playConsoleUrl },
    { text: 'Get track failed: NOT_FOUND', title: 'First AAB Must Be Uploaded via Console', url: playConsoleUrl },
    { text: 'Get listing failed: 404', title: 'First AAB Must Be Uploaded via Console', url: playConsoleUrl },
    { text: 'Version not found', title: 'First AAB Must Be Uploaded via Console', url: playConsoleUrl },
    { text: 'APK not found', title: 'No APK/AAB Found', url: playConsoleUrl },
    { text: 'invalid_grant: Invalid JWT', title: 'Authentication Expired', url: undefined },
    { text: 'HTTP 401 Unauthorized', title: 'Not Authorized', url: playConsoleUrl },
    { text: 'TypeError: fetch failed', title: 'Connection Error', url: undefined },
    { text: 'Operation timeout after 30s', title: 'Connection Error', url: undefined },
    { text: 'SSL peer certificate was not OK', title: 'SSL/TLS Error', url: undefined },
    { text: 'Changes cannot be sent for review automatically', title: 'App Under Review', url: undefined },
    { text: 'Commit failed: {"status":"pending upload"}', title: 'App Under Review', url: undefined },
    { text: 'Create edit failed: edit already exists', title: 'Active Edit in Progress', url: playConsoleUrl },
    { text: 'Title is too long', title: 'App Name Too Long', url: undefined },
    { text: 'Full description too long', title: 'Description Too Long', url: undefined },
    { text: 'Unexpected token } in JSON at position 4', title: 'AI Response Format Error', url: undefined },
    { text: 'JSON parse error', title: 'AI Response Format Error', url: undefined },
  ])('"$text" → $title', ({ text, title, url }) => {
    const classified = classifyError(text);
    expect(classified.title).toBe(title);
    expect(classified.actionUrl).toBe(url);
    expect(classified.action).not.toBe('');
  });

  it('the first matching rule decides, whole texts included', () => {
    expect(classifyError('Gemini 429 RESOURCE_EXHAUSTED')).toEqual({
      title: 'Google Play API Rate Limited',
      message:
        "You've hit Google Play's API rate limit. This happens when too many requests are sent in a short time. The limit resets automatically.",
      action: 'Wait 60 seconds, then try again. If this keeps happening, space out your analyses.',
    });
  });

  it.each([
    { text: '', message: '' },
    { text: 'Disk FULL on /Data', message: 'Disk FULL on /Data' },
  ])('unmatched "$text" falls back with the text as given', ({ text, message }) => {
    expect(classifyError(text)).toEqual({
      title: 'Something Went Wrong',
      message,
      action: 'If this keeps happening, try restarting the app or checking your internet connection.',
    });
  });
});

describe('userErrorMessage', () => {
  it.each([
    { value: 'reason: rateLimitExceeded', line: geminiRateLimitMessage },
    { value: new Error('429 Too Many Requests'), line: geminiRateLimitMessage },
    {
      value: 'Service account path not set',
      line: 'Something Went Wrong: Service account path not set If this keeps happening, try restarting the app or checking your internet connection.',
    },
    {
      value: new Error('ECONNREFUSED 127.0.0.1:443'),
      line: "Connection Error: Couldn't reach the server. Check your internet connection and try again. Verify your internet connection is working, then retry.",
    },
    { value: { message: 'APK not found' }, line: expect.stringMatching(/^No APK\/AAB Found: /) },
  ])('$value', ({ value, line }) => {
    expect(userErrorMessage(value)).toEqual(line);
  });
});

describe('small tests on error texts', () => {
  it.each([
    { value: 'plain text', text: 'plain text' },
    { value: new TypeError('bad type'), text: 'bad type' },
    { value: { message: 'from an object' }, text: 'from an object' },
    { value: 42, text: '42' },
    { value: null, text: 'null' },
    { value: undefined, text: 'undefined' },
  ])('errorText($value) is "$text"', ({ value, text }) => {
    expect(errorText(value)).toBe(text);
  });

  it.each([
    { text: 'HTTP 429', rate: true },
    { text: 'Rate Limit hit', rate: true },
    { text: 'quota exceeded', rate: true },
    { text: 'rateLimitExceeded', rate: true },
    { text: 'Resource Exhausted', rate: true },
    { text: 'HTTP 500', rate: false },
  ])('isRateLimitError("$text") is $rate', ({ text, rate }) => {
    expect(isRateLimitError(text)).toBe(rate);
  });

  it.each([
    { text: notFoundEditBody, console: true },
    { text: 'Listing not found', console: true },
    { text: 'Needs first AAB', console: true },
    { text: 'Edit already exists', console: true },
    { text: 'IN_REVIEW', console: true },
    { text: 'HTTP 404 for track', console: true },
    { text: 'HTTP 404', console: false },
    { text: 'HTTP 500 for track', console: false },
  ])('needsPlayConsole("$text") is $console', ({ text, console }) => {
    expect(needsPlayConsole(text)).toBe(console);
  });
});
