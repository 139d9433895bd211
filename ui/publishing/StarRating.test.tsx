import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { StarRating, starFills } from './StarRating';

afterEach(cleanup);

describe('StarRating', () => {
  it.each([
    [4.5, ['full', 'full', 'full', 'full', 'half']],
    [4.4, ['full', 'full', 'full', 'full', 'empty']],
    [4.0, ['full', 'full', 'full', 'full', 'empty']],
    [0.5, ['half', 'empty', 'empty', 'empty', 'empty']],
    [5, ['full', 'full', 'full', 'full', 'full']],
  ])('%s draws %j', (rating, fills) => {
    expect(starFills(rating)).toEqual(fills);
    const { container } = render(<StarRating rating={rating} />);
    expect([...container.querySelectorAll('[data-star]')].map((el) => el.getAttribute('data-star'))).toEqual(fills);
  });
});
