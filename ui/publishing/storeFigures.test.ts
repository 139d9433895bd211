import { describe, expect, it } from 'vitest';
import { estimateInstalls, formatCompactCount } from './storeFigures';

describe('formatCompactCount', () => {
  it.each([
    ['', ''],
    ['n/a', ''],
    ['0', ''],
    ['999', '999'],
    ['1,000', '1K'],
    ['1,234', '1.2K'],
    ['1250', '1.3K'],
    ['15,049', '15K'],
    ['999,999', '1000K'],
    ['1,000,000', '1M'],
    ['2,560,000', '2.6M'],
    ['10,000,000+', '10M'],
    ['1,000,000,000', '1B'],
    ['5,500,000,000+', '5.5B'],
  ])('%j gives %j', (input, expected) => {
    expect(formatCompactCount(input)).toBe(expected);
  });
});

describe('estimateInstalls', () => {
  it.each([
    ['', ''],
    ['0', ''],
    ['abc', ''],
    ['1', '50+'],
    ['2', '100+'],
    ['1,234', '50K+'],
    ['1,200', '50K+'],
    ['1,500', '100K+'],
    ['7,499', '100K+'],
    ['7,500', '500K+'],
    ['149,999', '5M+'],
    ['150,000', '10M+'],
    ['90,000,000', '10M+'],
  ])('%j ratings give %j', (input, expected) => {
    expect(estimateInstalls(input)).toBe(expected);
  });
});
