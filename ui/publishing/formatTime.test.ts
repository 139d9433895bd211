import { afterEach, describe, expect, it } from 'vitest';
import { formatDateTime, formatRelativeTime } from './formatTime';

const originalTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalTz;
});

const NOW = Date.UTC(2025, 5, 15, 12, 0, 0); // 2025-06-15 12:00:00 UTC

/** The database's UTC text for a moment `ms` before NOW. */
function dbTimeBefore(ms: number): string {
  return new Date(NOW - ms).toISOString().slice(0, 19).replace('T', ' ');
}

describe('formatRelativeTime', () => {
  const cases: [string, number, string][] = [
    ['30 seconds', 30_000, 'Just now'],
    ['59 seconds', 59_000, 'Just now'],
    ['1 minute', 60_000, '1m ago'],
    ['59 minutes', 59 * 60_000, '59m ago'],
    ['90 minutes', 90 * 60_000, '1h ago'],
    ['23 hours 59 minutes', (23 * 60 + 59) * 60_000, '23h ago'],
    ['3 days', 3 * 86_400_000, '3d ago'],
    ['6 days 23 hours', (6 * 24 + 23) * 3_600_000, '6d ago'],
  ];

  // The stored times are UTC; no time zone of the machine may shift how old they read.
  it.each(['UTC', 'Pacific/Kiritimati', 'America/Los_Angeles'])('in time zone %s', (tz) => {
    process.env.TZ = tz;
    for (const [label, ago, expected] of cases) {
      expect(formatRelativeTime(dbTimeBefore(ago), NOW), label).toBe(expected);
    }
  });

  it('shows older entries by their local date, with the year only when it differs', () => {
    process.env.TZ = 'UTC';
    expect(formatRelativeTime(dbTimeBefore(10 * 86_400_000), NOW)).toBe('Jun 5');
    expect(formatRelativeTime(dbTimeBefore(365 * 86_400_000), NOW)).toBe('Jun 15, 2024');
    // 2025-06-05 12:00 UTC is already June 6 on Kiritimati.
    process.env.TZ = 'Pacific/Kiritimati';
    expect(formatRelativeTime(dbTimeBefore(10 * 86_400_000), NOW)).toBe('Jun 6');
  });

  it('reads a time just ahead of the clock as now', () => {
    expect(formatRelativeTime(dbTimeBefore(-5_000), NOW)).toBe('Just now');
  });

  it('shows a text that is no database time as it is', () => {
    expect(formatRelativeTime('yesterday', NOW)).toBe('yesterday');
  });
});

describe('formatDateTime', () => {
  it('shows the UTC time in local time, US English', () => {
    process.env.TZ = 'UTC';
    expect(formatDateTime('2025-01-05 15:07:00').replace(/\s/g, ' ')).toBe('Jan 5, 2025, 3:07 PM');
    process.env.TZ = 'Europe/Berlin';
    expect(formatDateTime('2025-01-05 15:07:00').replace(/\s/g, ' ')).toBe('Jan 5, 2025, 4:07 PM');
  });
});
