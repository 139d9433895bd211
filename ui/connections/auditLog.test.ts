import { describe, expect, it } from 'vitest';
import { auditActionLabel, formatDatabaseTime } from './auditLog';

describe('audit log presentation', () => {
  it.each([
    ['publish_failed', 'Publish Failed'],
    ['settings_changed', 'Settings Changed'],
    ['approval_requested', 'Approval Requested'],
    ['custom', 'Custom'],
  ])('%s reads %s', (action, label) => {
    expect(auditActionLabel(action)).toBe(label);
  });

  it('shows a request stored at 11:45 UTC at 12:45 one hour ahead of UTC', () => {
    const saved = process.env.TZ;
    process.env.TZ = 'Etc/GMT-1'; // POSIX sign: one hour ahead of UTC
    try {
      expect(formatDatabaseTime('2024-03-10 11:45:00')).toMatch(/12:45/);
    } finally {
      if (saved === undefined) delete process.env.TZ;
      else process.env.TZ = saved;
    }
    expect(formatDatabaseTime('not a time')).toBe('not a time');
  });
});
