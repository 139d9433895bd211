// The current step. The step forms come later; until then each step is a page with its title
// and the button that completes it.

import { ArrowLeft } from 'lucide-react';
import { useWizardStore } from './useWizardStore';
import { WizardFinishButton } from './WizardFinish';
import { isWizardStepId, wizardStepIndex, wizardSteps, type WizardStepId } from './wizardSteps';

function StepPlaceholder({ id }: { id: WizardStepId }) {
  const goNext = useWizardStore((s) => s.goNext);
  const goBack = useWizardStore((s) => s.goBack);
  const markStepComplete = useWizardStore((s) => s.markStepComplete);
  const index = wizardStepIndex(id);
  const step = wizardSteps[index];
  const last = index === wizardSteps.length - 1;

  return (
    <section aria-label={step.label} className="mx-auto flex max-w-3xl flex-col gap-6">
      <header>
        <p className="font-mono text-xs uppercase tracking-wider text-kst-text-muted">
          Step {index + 1} of {wizardSteps.length}
        </p>
        <h2 className="text-2xl font-semibold text-kst-text">{step.label}</h2>
      </header>
      <div className="flex flex-wrap items-center justify-between gap-3 border-t border-kst-border pt-4">
        {index > 0 ? (
          <button
            type="button"
            onClick={goBack}
            className="flex items-center gap-1 rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text-dim hover:text-kst-text"
          >
            <ArrowLeft className="h-4 w-4" aria-hidden />
            Back
          </button>
        ) : (
          <span />
        )}
        {last ? (
          <div className="flex flex-col items-end gap-2">
            <WizardFinishButton />
          </div>
        ) : (
          <button
            type="button"
            onClick={() => {
              markStepComplete(id);
              goNext();
            }}
            className="rounded-lg bg-kst-primary px-5 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover"
          >
            Continue →
          </button>
        )}
      </div>
    </section>
  );
}

export function WizardStepView() {
  const currentStep = useWizardStore((s) => s.currentStep);
  if (!isWizardStepId(currentStep)) return null;
  return <StepPlaceholder key={currentStep} id={currentStep} />;
}
