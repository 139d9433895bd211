// Figures of the public store page as the store shows them: compact counts and the installs
// band that a rating count suggests when the page gives none.

import { FIGURE_RANGES } from '../api/figures';

/**
 * The whole number in a store figure such as "1,234" or "10,000+"; null when there is none, or
 * when it is beyond any real count (a page of digits would print as "1e+290B").
 */
function readCount(text: string): number | null {
  const digits = text.replace(/\D/g, '');
  if (digits === '') return null;
  const value = Number(digits);
  return value > 0 && value <= FIGURE_RANGES.count.high ? value : null;
}

function oneDecimal(value: number): string {
  return String(Math.round(value * 10) / 10);
}

/** "1234" → "1.2K", "1,000,000" → "1M"; "" for an empty, unreadable or zero figure. */
export function formatCompactCount(text: string): string {
  const value = readCount(text);
  if (value === null) return '';
  if (value >= 1e9) return `${oneDecimal(value / 1e9)}B`;
  if (value >= 1e6) return `${oneDecimal(value / 1e6)}M`;
  if (value >= 1e3) return `${oneDecimal(value / 1e3)}K`;
  return String(value);
}

const installThresholds = [
  0, 10, 50, 100, 500, 1000, 5000, 10000, 50000, 100000, 500000, 1000000, 5000000, 10000000,
];

/** Roughly 1.5 % of installers leave a rating; the estimate is shown as the store's bands. */
const ratingShare = 0.015;

export function estimateInstalls(ratingCount: string): string {
  const count = readCount(ratingCount);
  if (count === null) return '';
  const estimate = Math.round(count / ratingShare);
  let band = 0;
  for (const threshold of installThresholds) if (estimate >= threshold) band = threshold;
  return `${formatCompactCount(String(band))}+`;
}
