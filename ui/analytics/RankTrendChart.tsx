import { memo } from 'react';
import { CartesianGrid, Legend, Line, LineChart, ReferenceLine, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { formatRank } from '../api/figures';
import type { TrackedKeyword } from '../db/index';
import { rankLineColour, rankSeriesKey, type RankChartPoint } from './rankTracker';

export interface RankTrendChartProps {
  points: RankChartPoint[];
  keywords: readonly TrackedKeyword[];
}

const rankTooltip = (value: unknown): string => formatRank(value, { hash: true }) || 'Not ranked';

/** Rank 1 at the top, then every fifth rank down to the worst one drawn (at least 10). */
function rankTicks(points: RankChartPoint[]): number[] {
  let worst = 10;
  for (const point of points) {
    for (const [key, value] of Object.entries(point)) {
      if (key !== 'date' && typeof value === 'number' && value > worst) worst = value;
    }
  }
  const bottom = Math.ceil(worst / 5) * 5;
  return [1, ...Array.from({ length: bottom / 5 }, (_, i) => (i + 1) * 5)];
}

/**
 * One line per tracked keyword; rank 1 on top, a gap wherever the keyword was not ranked. Drawn
 * again only when its points or keywords change, not on every progress step of a check.
 */
export const RankTrendChart = memo(function RankTrendChart({ points, keywords }: RankTrendChartProps) {
  const ticks = rankTicks(points);
  return (
    <div className="h-72 w-full" data-testid="rank-trend-chart">
      <ResponsiveContainer width="100%" height="100%" initialDimension={{ width: 600, height: 288 }}>
        <LineChart data={points} margin={{ top: 8, right: 16, bottom: 4, left: 8 }}>
          <CartesianGrid strokeDasharray="3 3" stroke="#2A2A3C" />
          <XAxis dataKey="date" stroke="#9CA3AF" tick={{ fontSize: 12 }} />
          <YAxis
            reversed
            domain={[1, ticks[ticks.length - 1]]}
            ticks={ticks}
            interval={0}
            allowDecimals={false}
            stroke="#9CA3AF"
            tick={{ fontSize: 12 }}
            width={48}
            label={{ value: 'Rank', angle: -90, position: 'insideLeft', fill: '#9CA3AF', fontSize: 12 }}
          />
          <ReferenceLine y={10} stroke="#6B7280" strokeDasharray="6 4" />
          <Tooltip
            formatter={(value) => rankTooltip(value)}
            contentStyle={{ background: '#1A1A2E', border: '1px solid #2A2A3C', borderRadius: 8, color: '#FFFFFF' }}
            labelStyle={{ color: '#9CA3AF' }}
          />
          <Legend wrapperStyle={{ fontSize: 12 }} />
          {keywords.map((track, index) => (
            <Line
              key={track.id}
              type="monotone"
              dataKey={rankSeriesKey(track.id)}
              name={track.keyword}
              stroke={rankLineColour(index)}
              strokeWidth={2}
              dot={{ r: 3, fill: rankLineColour(index) }}
              connectNulls={false}
              isAnimationActive={false}
            />
          ))}
        </LineChart>
      </ResponsiveContainer>
    </div>
  );
});
