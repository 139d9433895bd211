import { formatWhole } from '../api/figures';
import { Check, Circle } from 'lucide-react';
import { useWizardStore } from './useWizardStore';
import { wizardStepIndex, wizardSteps } from './wizardSteps';

export function WizardStepSidebar() {
  const currentStep = useWizardStore((s) => s.currentStep);
  const completedSteps = useWizardStore((s) => s.completedSteps);
  const goToStep = useWizardStore((s) => s.goToStep);
  const currentIndex = wizardStepIndex(currentStep);
  const done = completedSteps.size;
  const total = wizardSteps.length;

  return (
    <aside className="flex w-48 shrink-0 xl:w-60 flex-col border-r border-kst-border bg-kst-surface p-4" aria-label="Wizard Steps">
      <h2 className="mb-3 font-mono text-xs uppercase tracking-wider text-kst-text-muted">Wizard Steps</h2>
      <ol className="flex flex-col gap-1">
        {wizardSteps.map((step, index) => {
          const completed = completedSteps.has(step.id);
          const current = step.id === currentStep;
          const reachable = completed || index <= currentIndex;
          return (
            <li key={step.id}>
              <button
                type="button"
                disabled={!reachable}
                aria-current={current ? 'step' : undefined}
                onClick={() => goToStep(step.id)}
                className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm transition-colors ${
                  current
                    ? 'bg-kst-primary/10 text-kst-primary'
                    : reachable
                      ? 'text-kst-text hover:bg-kst-surface-alt'
                      : 'cursor-not-allowed text-kst-text-muted opacity-50'
                }`}
              >
                <span className="flex h-5 w-5 shrink-0 items-center justify-center" aria-hidden>
                  {completed ? (
                    <Check className="h-4 w-4 text-kst-success" data-testid="step-completed" />
                  ) : current ? (
                    <span className="h-2.5 w-2.5 rounded-full bg-kst-primary" />
                  ) : (
                    <Circle className="h-4 w-4" />
                  )}
                </span>
                <span className="min-w-0 flex-1 truncate">{step.label}</span>
                <span className="font-mono text-xs text-kst-text-muted">{formatWhole(index + 1)}</span>
              </button>
            </li>
          );
        })}
      </ol>
      <div className="mt-auto pt-6">
        <div className="mb-1 flex justify-between text-xs text-kst-text-dim">
          <span>Progress</span>
          <span className="font-mono">
            {formatWhole(done)}/{formatWhole(total)}
          </span>
        </div>
        <div className="h-1.5 overflow-hidden rounded-full bg-kst-surface-alt">
          <div className="h-full rounded-full bg-kst-primary transition-all" style={{ width: `${(done / total) * 100}%` }} />
        </div>
      </div>
    </aside>
  );
}
