import { Star } from 'lucide-react';

export type StarFill = 'full' | 'half' | 'empty';

export function starFills(rating: number): StarFill[] {
  const whole = Math.floor(rating);
  return [1, 2, 3, 4, 5].map((i) => (i <= whole ? 'full' : i - 0.5 <= rating ? 'half' : 'empty'));
}

/** Five small stars for a store rating, half-filled where the rating reaches half a star. */
export function StarRating({ rating, size = 10 }: { rating: number; size?: number }) {
  return (
    <span className="inline-flex items-center gap-px" aria-label={`Rated ${rating} out of 5`}>
      {starFills(rating).map((fill, i) => (
        <span key={i} data-star={fill} className="relative inline-block" style={{ width: size, height: size }}>
          <Star size={size} className="absolute inset-0 text-gray-300" fill="currentColor" strokeWidth={0} />
          {fill !== 'empty' && (
            <span className="absolute inset-0 overflow-hidden" style={{ width: fill === 'half' ? size / 2 : size }}>
              <Star size={size} className="text-gray-800" fill="currentColor" strokeWidth={0} />
            </span>
          )}
        </span>
      ))}
    </span>
  );
}
