// The wizard's eight steps, in the order of navigation, of the sidebar and of the final checklist.

export const wizardSteps = [
  { id: 'app-basics', label: 'App Basics' },
  { id: 'store-listing', label: 'Store Listing' },
  { id: 'content-rating', label: 'Content Rating' },
  { id: 'target-audience', label: 'Target Audience' },
  { id: 'data-safety', label: 'Data Safety' },
  { id: 'app-access', label: 'App Access' },
  { id: 'declarations', label: 'Declarations' },
  { id: 'privacy-policy', label: 'Privacy Policy' },
] as const;

export type WizardStepId = (typeof wizardSteps)[number]['id'];

export const firstWizardStep: WizardStepId = 'app-basics';

const stepIds: ReadonlySet<string> = new Set(wizardSteps.map((s) => s.id));

export function isWizardStepId(value: unknown): value is WizardStepId {
  return typeof value === 'string' && stepIds.has(value);
}

/** Zero-based position in `wizardSteps`; -1 for an id that is not a step. */
export function wizardStepIndex(id: string): number {
  return wizardSteps.findIndex((s) => s.id === id);
}
