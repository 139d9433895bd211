import { useWizardStore } from '../useWizardStore';
import type { TargetAudience } from '../wizardState';
import { BackButton, ContinueButton, SectionTitle, StepFrame, Switch } from './StepParts';

export const targetAgeGroupOptions: readonly { value: string; label: string; child: boolean }[] = [
  { value: '5-', label: 'Under 5', child: true },
  { value: '6-8', label: 'Ages 6–8', child: true },
  { value: '9-12', label: 'Ages 9–12', child: true },
  { value: '13-15', label: 'Ages 13–15', child: false },
  { value: '16-17', label: 'Ages 16–17', child: false },
  { value: '18+', label: 'Ages 18+', child: false },
];

const childGroups = new Set(targetAgeGroupOptions.filter((o) => o.child).map((o) => o.value));

/** The section change for a click on an age group: the group toggled, child-direction recomputed. */
export function toggleAgeGroup(groups: readonly string[], value: string): Pick<TargetAudience, 'targetAgeGroups' | 'isChildDirected'> {
  const targetAgeGroups = groups.includes(value) ? groups.filter((g) => g !== value) : [...groups, value];
  return { targetAgeGroups, isChildDirected: targetAgeGroups.some((g) => childGroups.has(g)) };
}

export function TargetAudienceStep() {
  const audience = useWizardStore((s) => s.targetAudience);
  const update = useWizardStore((s) => s.updateTargetAudience);

  return (
    <StepFrame
      id="target-audience"
      description="Select all age groups your app is designed for. Targeting children requires additional compliance."
      footer={
        <>
          <BackButton />
          <ContinueButton id="target-audience" enabled={audience.targetAgeGroups.length > 0} />
        </>
      }
    >
      <div className="space-y-2">
        <SectionTitle>Target Age Groups</SectionTitle>
        <div className="grid grid-cols-3 gap-3">
          {targetAgeGroupOptions.map((option) => {
            const selected = audience.targetAgeGroups.includes(option.value);
            const colour = !selected
              ? 'border-kst-border bg-kst-surface text-kst-text-dim'
              : option.child
                ? 'border-kst-warning bg-kst-warning/10 text-kst-warning'
                : 'border-kst-primary bg-kst-primary/10 text-kst-primary';
            return (
              <button
                key={option.value}
                type="button"
                aria-pressed={selected}
                onClick={() => update(toggleAgeGroup(audience.targetAgeGroups, option.value))}
                className={`flex min-w-0 flex-col items-center break-words rounded-lg border px-2 py-3 text-center text-sm font-medium ${colour}`}
              >
                {option.label}
                {selected && option.child && <span className="text-xs">Child-directed</span>}
              </button>
            );
          })}
        </div>
      </div>

      {audience.isChildDirected && (
        <div className="rounded-lg border border-kst-warning/30 bg-kst-warning/10 px-4 py-3">
          <p className="text-sm font-semibold text-kst-warning">Families Policy applies</p>
          <p className="text-xs text-kst-text-muted">
            Targeting children under 13 requires compliance with Google's Families Policy (COPPA). Your app will undergo additional review.
          </p>
        </div>
      )}

      <Switch
        label="Does your app contain ads?"
        checked={audience.containsAds}
        onChange={(containsAds) => update({ containsAds, adsSuitableForChildren: false })}
      />
      {audience.containsAds && audience.isChildDirected && (
        <label className="flex items-center gap-2 text-sm text-kst-text">
          <input
            type="checkbox"
            checked={audience.adsSuitableForChildren}
            onChange={(e) => update({ adsSuitableForChildren: e.target.checked })}
          />
          Ads are suitable for children and comply with Families Policy
        </label>
      )}

      {audience.isChildDirected && (
        <>
          <Switch
            label="Opt into Families program?"
            description="Featured in Family-friendly sections of the Play Store"
            checked={audience.familiesPolicy}
            onChange={(familiesPolicy) => update({ familiesPolicy })}
          />
          <Switch
            label="Teacher Approved?"
            description="Apply for the Teacher Approved badge"
            checked={audience.teacherApproved}
            onChange={(teacherApproved) => update({ teacherApproved })}
          />
        </>
      )}
    </StepFrame>
  );
}
