// Figures of the public store page as the store shows them: compact counts and the installs
// band that a rating count suggests when the page gives none.

import { formatCompactCount as compactCount, readCount } from '../api/figures';

/** A store figure's count ("1,234", "10,000+", "1.2K"); null for none, zero or beyond any real count. */
function positiveCount(text: string): number | null {
  const value = readCount(text);
  return value !== null && value > 0 ? value : null;
}

/** "1234" → "1.2K", "1,000,000" → "1M"; "" for an empty, unreadable or zero figure. */
export function formatCompactCount(text: string): string {
  const value = positiveCount(text);
  return value === null ? '' : compactCount(value);
}

const installThresholds = [
  0, 10, 50, 100, 500, 1000, 5000, 10000, 50000, 100000, 500000, 1000000, 5000000, 10000000,
];

/** Roughly 1.5 % of installers leave a rating; the estimate is shown as the store's bands. */
const ratingShare = 0.015;

export function estimateInstalls(ratingCount: string): string {
  const count = positiveCount(ratingCount);
  if (count === null) return '';
  const estimate = Math.round(count / ratingShare);
  let band = 0;
  for (const threshold of installThresholds) if (estimate >= threshold) band = threshold;
  return `${compactCount(band) || '0'}+`;
}
