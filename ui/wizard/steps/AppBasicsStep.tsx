import { headOf } from '../../ai/listingText';
import { useWizardStore } from '../useWizardStore';
import { ChoiceCard, ContinueButton, Counter, SectionTitle, StepFrame, inputClass } from './StepParts';

export const appNameLimit = 30;

export const defaultLanguages: readonly { value: string; label: string }[] = [
  { value: 'en-US', label: 'English (United States)' },
  { value: 'en-GB', label: 'English (United Kingdom)' },
  { value: 'es-ES', label: 'Spanish (Spain)' },
  { value: 'es-419', label: 'Spanish (Latin America)' },
  { value: 'fr-FR', label: 'French' },
  { value: 'de-DE', label: 'German' },
  { value: 'it-IT', label: 'Italian' },
  { value: 'pt-BR', label: 'Portuguese (Brazil)' },
  { value: 'ja-JP', label: 'Japanese' },
  { value: 'ko-KR', label: 'Korean' },
  { value: 'zh-CN', label: 'Chinese (Simplified)' },
  { value: 'zh-TW', label: 'Chinese (Traditional)' },
];

export function AppBasicsStep() {
  const basics = useWizardStore((s) => s.appBasics);
  const update = useWizardStore((s) => s.updateAppBasics);

  return (
    <StepFrame
      id="app-basics"
      description="These choices define how Google categorizes your app. Pricing model cannot be changed after creation."
      footer={
        <>
          <span />
          <ContinueButton id="app-basics" enabled={basics.appName.trim() !== ''} label="Continue to Store Listing →" />
        </>
      }
    >
      <div className="space-y-2">
        <SectionTitle>App Type</SectionTitle>
        <div className="grid grid-cols-[repeat(auto-fit,minmax(10rem,1fr))] gap-3">
          <ChoiceCard
            selected={basics.appType === 'app'}
            onSelect={() => update({ appType: 'app' })}
            title="Application"
            text="Productivity, utilities, social, etc."
          />
          <ChoiceCard
            selected={basics.appType === 'game'}
            onSelect={() => update({ appType: 'game' })}
            title="Game"
            text="Casual, action, puzzle, etc."
          />
        </div>
      </div>

      <div className="space-y-2">
        <SectionTitle>Pricing Model</SectionTitle>
        <div className="grid grid-cols-[repeat(auto-fit,minmax(10rem,1fr))] gap-3">
          <ChoiceCard
            selected={basics.pricingModel === 'free'}
            onSelect={() => update({ pricingModel: 'free' })}
            title="Free"
            text="Free to download. Can include in-app purchases."
          />
          <ChoiceCard
            selected={basics.pricingModel === 'paid'}
            onSelect={() => update({ pricingModel: 'paid' })}
            title="Paid"
            text="Requires purchase to download."
          >
            {basics.pricingModel === 'paid' && (
              <span className="text-xs text-kst-warning">⚠️ This cannot be changed to Free later.</span>
            )}
          </ChoiceCard>
        </div>
      </div>

      <label className="block space-y-1">
        <span className="flex items-center justify-between">
          <SectionTitle>App Name</SectionTitle>
          <Counter count={basics.appName.length} limit={appNameLimit} />
        </span>
        <input
          type="text"
          value={basics.appName}
          maxLength={appNameLimit}
          placeholder="My Awesome App"
          onChange={(e) => update({ appName: headOf(e.target.value, appNameLimit) })}
          className={inputClass}
        />
      </label>

      <label className="block space-y-1">
        <SectionTitle>Default Language</SectionTitle>
        <select
          value={basics.defaultLanguage}
          onChange={(e) => update({ defaultLanguage: e.target.value })}
          className={inputClass}
        >
          {defaultLanguages.map((language) => (
            <option key={language.value} value={language.value}>
              {language.label}
            </option>
          ))}
        </select>
      </label>

      <label className="block space-y-1">
        <SectionTitle>Package Name</SectionTitle>
        <input type="text" readOnly value={basics.packageName} className={`${inputClass} font-mono text-kst-text-dim`} />
        <span className="text-xs text-kst-text-dim">Set when the app was added to your dashboard.</span>
      </label>
    </StepFrame>
  );
}
