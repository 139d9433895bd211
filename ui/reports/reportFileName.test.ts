import { describe, expect, it } from 'vitest';
import { reportFileName } from './reportFileName';

const at = new Date('2026-03-07T23:30:00Z');

describe('reportFileName', () => {
  it.each([
    ['My App: Growth/Report', 'My App GrowthReport - 2026-03-07.pdf'],
    ['a'.repeat(70), `${'a'.repeat(60)} - 2026-03-07.pdf`],
    ['写真', 'Report - 2026-03-07.pdf'],
    ['', 'Report - 2026-03-07.pdf'],
    ['  Trail\t\tPlanner   Pro  ', 'TrailPlanner Pro - 2026-03-07.pdf'],
    [`${'b'.repeat(59)} c`, `${'b'.repeat(59)} - 2026-03-07.pdf`],
    ['../../etc/passwd_-x', 'etcpasswd_-x - 2026-03-07.pdf'],
  ])('proposes %j as %j', (name, expected) => {
    expect(reportFileName(name, at)).toBe(expected);
  });

  it('dates the file by UTC', () => {
    expect(reportFileName('R', new Date('2026-03-08T00:30:00+02:00'))).toBe('R - 2026-03-07.pdf');
  });
});
