import { useEffect, useState } from 'react';
import { LineChart as LineChartIcon, TrendingDown, TrendingUp } from 'lucide-react';
import { CartesianGrid, Line, LineChart, ReferenceLine, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { formatScoreOutOf, formatWhole } from '../api/figures';
import { scoreTextClass } from '../api/utils';
import { getAsoSnapshots, type AsoSnapshot } from '../db/index';
import { changeText, historyPoints, scoreChange } from './scoreHistory';

export interface ScoreHistoryProps {
  packageName: string;
  currentScore: number;
  maxScore: number;
}

const HISTORY_DAYS = 90;

function ChangeBadge({ change }: { change: number }) {
  if (change > 0) {
    return (
      <span data-testid="score-change" className="flex items-center gap-1 rounded-full bg-green-500/15 px-2 py-0.5 text-xs font-semibold text-green-400">
        <TrendingUp className="h-3.5 w-3.5" aria-hidden="true" />
        {changeText(change)}
      </span>
    );
  }
  if (change < 0) {
    return (
      <span data-testid="score-change" className="flex items-center gap-1 rounded-full bg-red-500/15 px-2 py-0.5 text-xs font-semibold text-red-400">
        <TrendingDown className="h-3.5 w-3.5" aria-hidden="true" />
        {changeText(change)}
      </span>
    );
  }
  return (
    <span data-testid="score-change" className="rounded-full bg-kst-surface-alt px-2 py-0.5 text-xs text-kst-text-muted">
      {changeText(change)}
    </span>
  );
}

/** The daily score snapshots of the last 90 days as a trend, with the live score as its end. */
export function ScoreHistory({ packageName, currentScore, maxScore }: ScoreHistoryProps) {
  const [rows, setRows] = useState<AsoSnapshot[] | null>(null);

  useEffect(() => {
    let current = true;
    setRows(null);
    getAsoSnapshots(packageName, HISTORY_DAYS).then(
      (read) => {
        // An answer for the app left behind must not draw its history under this one.
        if (!current) return;
        if (read.kind === 'unreadable') {
          console.warn('[Kestrava] ASO score history could not be read:', read.reason);
          setRows([]);
        } else setRows(read.value);
      },
      (e) => {
        console.warn('[Kestrava] ASO score history could not be read:', e);
        if (current) setRows([]);
      },
    );
    return () => {
      current = false;
    };
  }, [packageName]);

  if (rows === null) {
    return (
      <section aria-label="Score history" className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">
        Loading score history…
      </section>
    );
  }

  const points = historyPoints(rows, currentScore);
  if (points.length < 2) {
    return (
      <section aria-label="Score history" className="rounded-xl border border-kst-border bg-kst-surface p-6">
        <div className="flex items-center gap-2 text-sm text-kst-text-muted">
          <LineChartIcon className="h-4 w-4" aria-hidden="true" />
          Score history will appear after your next analysis session.
        </div>
        <p className="mt-2 text-sm text-kst-text-muted">
          Current score: <span className={`font-semibold ${scoreTextClass(currentScore)}`}>{formatWhole(currentScore)}</span>/{formatWhole(maxScore)}
        </p>
      </section>
    );
  }

  const change = scoreChange(rows, currentScore);
  return (
    <section aria-label="Score history" className="rounded-xl border border-kst-border bg-kst-surface p-6">
      <div className="mb-4 flex items-center gap-3">
        <h3 className="text-base font-semibold text-kst-text">Score Trend</h3>
        {change !== null && <ChangeBadge change={change} />}
      </div>
      <div className="h-56 w-full" data-testid="score-trend-chart">
        <ResponsiveContainer width="100%" height="100%">
          <LineChart data={points} margin={{ top: 8, right: 16, bottom: 0, left: -16 }}>
            <CartesianGrid stroke="#2A2A3C" strokeDasharray="3 3" />
            <XAxis dataKey="label" stroke="#6B7280" tick={{ fontSize: 11 }} />
            <YAxis domain={[0, 100]} stroke="#6B7280" tick={{ fontSize: 11 }} />
            <ReferenceLine y={75} stroke="#4ade80" strokeDasharray="4 4" strokeOpacity={0.5} />
            <ReferenceLine y={50} stroke="#fbbf24" strokeDasharray="4 4" strokeOpacity={0.5} />
            <Tooltip
              formatter={(value) => [formatScoreOutOf(value, { high: 100 }, '—'), 'ASO Score']}
              contentStyle={{ background: '#1A1A2E', border: '1px solid #2A2A3C', borderRadius: 8, fontSize: 12 }}
              labelStyle={{ color: '#9CA3AF' }}
            />
            <Line type="monotone" dataKey="score" name="ASO Score" stroke="#00FFAA" strokeWidth={2} dot={{ r: 3, fill: '#00FFAA' }} isAnimationActive={false} />
          </LineChart>
        </ResponsiveContainer>
      </div>
      <div className="mt-3 flex justify-between text-xs text-kst-text-muted">
        <span>{points.length} data points</span>
        <span>
          Current: {formatWhole(currentScore)}/{formatWhole(maxScore)}
        </span>
      </div>
    </section>
  );
}
