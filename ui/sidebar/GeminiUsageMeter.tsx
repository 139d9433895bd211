import { formatWhole } from '../api/figures';
import { useEffect, useState } from 'react';
import { Zap } from 'lucide-react';
import { getGeminiUsageStats } from '../db';
import { useSettingsStore } from '../stores/settingsStore';
import {
  barWidthPercent,
  dailyLimit,
  limitLabel,
  usageBarClass,
  usageLevel,
  usagePercent,
  usageTextClass,
  usageTooltip,
  type GeminiUsageStats,
} from '../ai/usageMeter';

export const USAGE_REFRESH_INTERVAL_MS = 30_000;

/** Today's Gemini calls against the user's daily limit, in the sidebar footer. */
export function GeminiUsageMeter() {
  const rpdLimit = useSettingsStore((s) => s.geminiRpdLimit);
  const [stats, setStats] = useState<GeminiUsageStats | null>(null);

  useEffect(() => {
    let active = true;
    const refresh = () => {
      getGeminiUsageStats().then(
        (next) => {
          // A failed refresh keeps the figures already shown.
          if (next.kind === 'unreadable') console.warn('[Kestrava] Gemini usage refresh failed:', next.reason);
          else if (active) setStats(next.value);
        },
        // A failed refresh keeps the figures already shown.
        (err: unknown) => console.warn('[Kestrava] Gemini usage refresh failed:', err),
      );
    };
    refresh();
    const timer = setInterval(refresh, USAGE_REFRESH_INTERVAL_MS);
    window.addEventListener('focus', refresh);
    return () => {
      active = false;
      clearInterval(timer);
      window.removeEventListener('focus', refresh);
    };
  }, []);

  if (!stats) return null;
  const limit = dailyLimit(rpdLimit);
  const percent = usagePercent(stats.callsToday, limit);
  const level = usageLevel(percent);
  return (
    <div className="px-2 py-1 font-mono text-[10px]" title={usageTooltip(stats, limit)} data-testid="gemini-usage-meter">
      <div className="flex items-center gap-1.5">
        <Zap size={12} className={`shrink-0 ${usageTextClass[level]}`} aria-hidden />
        <span className={`flex-1 font-semibold ${usageTextClass[level]}`}>Gemini AI</span>
        <span className="text-kst-text-muted">
          ~{formatWhole(stats.callsToday)}/{limitLabel(limit)} <span className="opacity-50">est.</span>
        </span>
      </div>
      <div className="mt-1 h-1 w-full overflow-hidden rounded-full bg-kst-border">
        <div
          role="meter"
          aria-label="Gemini calls today"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(percent)}
          className={`h-full rounded-full transition-all duration-500 ${usageBarClass[level]}`}
          style={{ width: `${barWidthPercent(percent)}%` }}
        />
      </div>
      <div className="mt-0.5 flex justify-between text-kst-text-dim">
        <span>today</span>
        <span>~{formatWhole(stats.callsThisMonth)} this month</span>
      </div>
    </div>
  );
}
