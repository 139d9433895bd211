import { describe, expect, it } from 'vitest';
import { updaterErrorText } from './updaterErrorText';

describe('updaterErrorText', () => {
  it.each([
    ['TypeError: Failed to fetch', 'Cannot reach update server'],
    ['network unreachable', 'Cannot reach update server'],
    ['connect ECONNREFUSED 127.0.0.1:9', 'Cannot reach update server'],
    ['operation timed out', 'Cannot reach update server'],
    ['Could not fetch a valid release JSON from the remote (404)', 'Update manifest not found (latest.json missing from server)'],
    ['HTTP 404 Not Found', 'Update manifest not found (latest.json missing from server)'],
    ['status 403', 'Access denied to update server'],
    ['Forbidden', 'Access denied to update server'],
    ['the signature does not match the pubkey', 'Signature verification failed — rebuild with matching key'],
    ['failed to verify the installer', 'Signature verification failed — rebuild with matching key'],
    ['failed to deserialize the manifest', 'Invalid update manifest (latest.json is malformed)'],
    ['Unexpected token < in input', 'Invalid update manifest (latest.json is malformed)'],
    // Letter case is compared exactly: neither "Network" nor "json" matches.
    ['Network is down', 'Network is down'],
    ['bad json', 'bad json'],
    // First match wins: a 404 that also mentions JSON is a missing manifest.
    ['404 while reading JSON', 'Update manifest not found (latest.json missing from server)'],
    ['', ''],
  ])('%j → %j', (input, expected) => {
    expect(updaterErrorText(input)).toBe(expected);
  });

  it('cuts unknown texts longer than 60 characters to 57 and an ellipsis', () => {
    const sixty = 'x'.repeat(60);
    expect(updaterErrorText(sixty)).toBe(sixty);
    const eighty = 'y'.repeat(80);
    expect(updaterErrorText(eighty)).toBe(`${'y'.repeat(57)}...`);
  });
});
