import { describe, expect, it } from 'vitest';
import { dbTimestampMs, formatDbTimestamp, parseDbTimestamp } from './timestamps';

describe('parseDbTimestamp', () => {
  it.each([
    { text: '2024-03-05 07:08:09', iso: '2024-03-05T07:08:09.000Z' },
    { text: '2024-12-31 23:59:59', iso: '2024-12-31T23:59:59.000Z' },
    { text: '2024-02-29 00:00:00', iso: '2024-02-29T00:00:00.000Z' },
    { text: ' 2024-03-05 07:08:09 ', iso: '2024-03-05T07:08:09.000Z' },
    { text: '2024-03-05 07:08:09.250', iso: '2024-03-05T07:08:09.250Z' },
    { text: '2024-03-05 07:08', iso: '2024-03-05T07:08:00.000Z' },
    { text: '2024-03-05', iso: '2024-03-05T00:00:00.000Z' },
    { text: '2024-03-05T07:08:09Z', iso: '2024-03-05T07:08:09.000Z' },
    { text: '2024-03-05T07:08:09+02:00', iso: '2024-03-05T05:08:09.000Z' },
  ])('"$text" is $iso', ({ text, iso }) => {
    expect(parseDbTimestamp(text)?.toISOString()).toBe(iso);
  });

  it.each([null, undefined, '', 'yesterday', '2024-13-01 00:00:00', '2023-02-29 10:00:00', '1700000000', '2024-03-05 25:00:00'])(
    '%j is no timestamp',
    (text) => {
      expect(parseDbTimestamp(text)).toBeNull();
      expect(dbTimestampMs(text)).toBeNull();
    },
  );

  it('reads UTC whatever the local zone', () => {
    // `new Date("2024-03-05 07:08:09")` would be local time; ours never is.
    expect(dbTimestampMs('1970-01-01 00:00:01')).toBe(1000);
  });
});

describe('formatDbTimestamp', () => {
  it('shows the local time of the UTC instant, and other texts as they are', () => {
    const expected = new Date(Date.UTC(2024, 2, 5, 7, 8, 9)).toLocaleString('en-GB', { timeZone: 'UTC', hour12: false });
    expect(formatDbTimestamp('2024-03-05 07:08:09', { timeZone: 'UTC', hour12: false }, 'en-GB')).toBe(expected);
    expect(formatDbTimestamp('not a time')).toBe('not a time');
    expect(formatDbTimestamp(null)).toBe('');
  });
});
