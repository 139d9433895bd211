import { Check, ExternalLink } from 'lucide-react';
import { openExternalUrl } from '../../api/utils';
import { useSettingsStore } from '../../stores/settingsStore';
import { useWizardStore } from '../useWizardStore';
import { WizardFinishButton } from '../WizardFinish';
import { isValidUrl } from '../wizardFields';
import { wizardSteps } from '../wizardSteps';
import { PrivacyPolicyGenerator } from './PrivacyPolicyGenerator';
import { dataSafetySummary, policyMethodAvailable, policyMethodCards, privacyPolicyReady } from './privacyPolicy';
import { BackButton, ChoiceCard, SectionTitle, StepFrame, inputClass } from './StepParts';

function PageAddress({ url }: { url: string }) {
  return (
    <button
      type="button"
      onClick={() => void openExternalUrl(url)}
      className="flex max-w-full items-start gap-1.5 text-left text-sm text-kst-primary hover:underline"
    >
      <ExternalLink className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden />
      <span className="min-w-0 break-all">{url}</span>
    </button>
  );
}

export function PrivacyPolicyStep() {
  const policy = useWizardStore((s) => s.privacyPolicy);
  const dataSafety = useWizardStore((s) => s.dataSafety);
  const completedSteps = useWizardStore((s) => s.completedSteps);
  const appName = useWizardStore((s) => s.appBasics.appName);
  const update = useWizardStore((s) => s.updatePrivacyPolicy);
  const geminiApiKey = useSettingsStore((s) => s.geminiApiKey);
  const notionToken = useSettingsStore((s) => s.notionToken);
  const notionPageId = useSettingsStore((s) => s.notionPageId);
  const keys = { geminiApiKey, notionToken, notionPageId };
  const ready = privacyPolicyReady(policy);
  const summary = dataSafetySummary(dataSafety);

  return (
    <StepFrame
      id="privacy-policy"
      description="A privacy policy is required for all apps on Google Play. Choose how you'd like to provide yours."
      footer={
        <>
          <BackButton />
          <div className="flex flex-col items-end gap-2">
            <WizardFinishButton ready={ready} />
          </div>
        </>
      }
    >
      <div className="grid grid-cols-[repeat(auto-fit,minmax(10rem,1fr))] gap-3">
        {policyMethodCards.map((card) => {
          const selected = policy.method === card.method;
          return (
            <ChoiceCard
              key={card.method}
              selected={selected}
              disabled={!selected && !policyMethodAvailable(card.method, keys)}
              onSelect={() => update({ method: card.method })}
              title={card.title}
              text={card.text}
            />
          );
        })}
      </div>

      {policy.method === 'existing_url' && (
        <label className="block space-y-1">
          <SectionTitle>Privacy Policy URL</SectionTitle>
          <input
            type="url"
            value={policy.existingUrl}
            placeholder="https://yourapp.example/privacy-policy"
            onChange={(e) => update({ existingUrl: e.target.value })}
            className={inputClass}
          />
          {policy.existingUrl !== '' && !isValidUrl(policy.existingUrl) && (
            <span role="alert" className="text-xs text-kst-error">
              {' '}
              Enter a valid URL
            </span>
          )}
        </label>
      )}

      {policy.method === 'notion_auto' &&
        (policy.notionUrl ? (
          <div className="space-y-2 rounded-xl border border-kst-success/40 bg-kst-success/10 p-4">
            <p className="flex items-center gap-2 text-sm font-semibold text-kst-success">
              <Check className="h-4 w-4" aria-hidden /> Policy Published
            </p>
            <PageAddress url={policy.notionUrl} />
          </div>
        ) : (
          <PrivacyPolicyGenerator
            summary={summary}
            fallbackAppName={appName}
            onPolicyPublished={(url) => update({ notionUrl: url, existingUrl: url })}
          />
        ))}

      {policy.method === 'text_only' && (
        <div className="space-y-3">
          <p className="text-sm text-kst-text-muted">
            Generate a privacy policy via AI, then copy-paste it to your own hosting. You'll need to enter the hosted URL in Play Console.
          </p>
          {policy.generatedText.trim() !== '' && (
            <p className="flex items-center gap-2 text-sm font-semibold text-kst-success">
              <Check className="h-4 w-4" aria-hidden /> Policy generated. Host it and enter the URL in Play Console.
            </p>
          )}
          {policy.notionUrl && <PageAddress url={policy.notionUrl} />}
          <PrivacyPolicyGenerator
            summary={summary}
            fallbackAppName={appName}
            initialText={policy.generatedText}
            onPolicyGenerated={(generatedText) => update({ generatedText })}
            onRegenerate={() => update({ generatedText: '', notionUrl: null })}
            onPolicyPublished={(url) => update({ notionUrl: url })}
          />
        </div>
      )}

      <div className="space-y-2 rounded-xl border border-kst-border bg-kst-surface p-4">
        <SectionTitle>Pre-Flight Checklist</SectionTitle>
        <ul className="grid grid-cols-2 gap-2">
          {wizardSteps.map((step) => {
            const done = completedSteps.has(step.id) || (step.id === 'privacy-policy' && ready);
            return (
              <li key={step.id} className={`flex min-w-0 items-center gap-2 break-words text-sm ${done ? 'text-kst-text' : 'text-kst-text-dim'}`}>
                <span
                  aria-label={done ? 'Done' : 'Not done'}
                  className={`flex h-4 w-4 items-center justify-center rounded-full border ${done ? 'border-kst-success bg-kst-success/20' : 'border-kst-border'}`}
                >
                  {done && <Check className="h-3 w-3 text-kst-success" aria-hidden />}
                </span>
                {step.label}
              </li>
            );
          })}
        </ul>
      </div>

      {ready && (
        <div className="rounded-lg border border-kst-primary/30 bg-kst-primary/5 px-4 py-3 text-sm">
          <p className="font-semibold text-kst-text">What happens next:</p>
          <p className="text-kst-text-muted">
            You'll get a step-by-step Play Console guide with your exact answers to enter manually (content rating, data safety, etc.). Then
            the Listing Editor handles the rest — pushing your descriptions, images, and AAB to Google Play via the API.
          </p>
        </div>
      )}
    </StepFrame>
  );
}
