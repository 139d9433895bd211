// The current step's form. Each step remounts when shown, so its transient state (running AI
// calls, open dialogs, typed but uncommitted fields) is dropped when it is left.

import type { ComponentType } from 'react';
import { AppAccessStep } from './steps/AppAccessStep';
import { AppBasicsStep } from './steps/AppBasicsStep';
import { ContentRatingStep } from './steps/ContentRatingStep';
import { DataSafetyStep } from './steps/DataSafetyStep';
import { DeclarationsStep } from './steps/DeclarationsStep';
import { PrivacyPolicyStep } from './steps/PrivacyPolicyStep';
import { StoreListingStep } from './steps/StoreListingStep';
import { TargetAudienceStep } from './steps/TargetAudienceStep';
import { useWizardStore } from './useWizardStore';
import { isWizardStepId, type WizardStepId } from './wizardSteps';

const stepViews: Record<WizardStepId, ComponentType> = {
  'app-basics': AppBasicsStep,
  'store-listing': StoreListingStep,
  'content-rating': ContentRatingStep,
  'target-audience': TargetAudienceStep,
  'data-safety': DataSafetyStep,
  'app-access': AppAccessStep,
  declarations: DeclarationsStep,
  'privacy-policy': PrivacyPolicyStep,
};

export function WizardStepView() {
  const currentStep = useWizardStore((s) => s.currentStep);
  const packageName = useWizardStore((s) => s.packageName);
  const session = useWizardStore((s) => s.session);
  if (!isWizardStepId(currentStep)) return null;
  const Step = stepViews[currentStep];
  return <Step key={`${session}-${packageName}-${currentStep}`} />;
}
