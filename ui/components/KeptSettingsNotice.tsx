import { Info } from 'lucide-react';
import type { KeptSetting, ParsedSettingKey } from '../db';
import { useSettingsStore } from '../stores/settingsStore';

// What the user calls each setting, and whether it is named as one thing or several.
const settingNames: Record<ParsedSettingKey, { name: string; several: boolean }> = {
  geminiRpdLimit: { name: 'daily request limit', several: false },
  onboardingComplete: { name: 'setup progress', several: false },
  approvalRequired: { name: 'publish approval choice', several: false },
  appendWebsiteToDesc: { name: 'website-in-descriptions choice', several: false },
  prebuildSkills: { name: 'skills', several: true },
  prebuildAvoidCategories: { name: 'categories to avoid', several: true },
};

/** The line for a stored setting that could not be read and was kept aside before the save. */
export function keptSettingText({ key, backupKey }: KeptSetting): string {
  const { name, several } = settingNames[key];
  return `Your stored ${name} could not be read; ${several ? 'they were' : 'it was'} kept under ${backupKey}.`;
}

/** Shown where settings are saved: one line per unreadable row a save kept under a backup key. */
export function KeptSettingsNotice() {
  const kept = useSettingsStore((s) => s.kept);
  if (kept.length === 0) return null;
  return (
    <div role="status" className="space-y-1 rounded-lg border border-amber-500/40 bg-amber-500/10 p-3 text-sm text-amber-300">
      {kept.map((entry) => (
        <p key={entry.backupKey} className="flex items-start gap-2 break-words">
          <Info className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
          <span className="min-w-0">{keptSettingText(entry)}</span>
        </p>
      ))}
    </div>
  );
}
