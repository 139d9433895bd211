import { describe, expect, it } from 'vitest';
import { auditActionLabel } from './auditLog';

describe('audit log presentation', () => {
  it.each([
    ['publish_failed', 'Publish Failed'],
    ['settings_changed', 'Settings Changed'],
    ['approval_requested', 'Approval Requested'],
    ['custom', 'Custom'],
  ])('%s reads %s', (action, label) => {
    expect(auditActionLabel(action)).toBe(label);
  });
});
