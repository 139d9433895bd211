// The app's saved wizard state, as the listing editor reads it to reopen the Play Console Setup
// Guide, and writes it back after data-safety changes made there.

import type { WizardState } from '../wizard/wizardState';

type Section = Record<string, unknown>;

function isRecord(value: unknown): value is Section {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export interface SetupGuideSections {
  appBasics: Section;
  contentRating: Section;
  targetAudience: Section;
  dataSafety: Section;
  appAccess: Section;
  declarations: Section;
  privacyPolicy: Section;
}

/** What the guide shows for an app whose wizard state has no data-safety answers. */
export function defaultGuideDataSafety(): Section {
  return { collectsData: false, sharesData: false, dataTypes: [], encryptsInTransit: true, allowsDeletion: false };
}

/** The guide's seven sections: the wizard's own where it has them, else the editor's defaults. */
export function setupGuideSections(
  state: WizardState,
  draft: { appName: string; packageName: string; privacyPolicyUrl: string },
): SetupGuideSections {
  const section = (key: string, fallback: () => Section): Section =>
    isRecord(state[key]) ? (state[key] as Section) : fallback();
  return {
    appBasics: section('appBasics', () => ({
      appType: 'app',
      pricingModel: 'free',
      appName: draft.appName || draft.packageName,
      defaultLanguage: 'en-US',
      packageName: draft.packageName,
    })),
    contentRating: section('contentRating', () => ({})),
    targetAudience: section('targetAudience', () => ({ targetAgeGroups: ['18+'], containsAds: false })),
    dataSafety: section('dataSafety', defaultGuideDataSafety),
    appAccess: section('appAccess', () => ({ requiresLogin: false })),
    declarations: section('declarations', () => ({})),
    privacyPolicy: section('privacyPolicy', () => ({
      method: 'existing_url',
      existingUrl: draft.privacyPolicyUrl || '',
    })),
  };
}

/**
 * The state with `changes` merged into its data-safety section; the rest stays as it was. A state
 * without that section gets the defaults the guide showed, so the stored answers are the ones the
 * user saw (not an empty record that would read as "not encrypted" next time).
 */
export function mergeDataSafety(state: WizardState, changes: Section): WizardState {
  const current = isRecord(state.dataSafety) ? state.dataSafety : defaultGuideDataSafety();
  return { ...state, dataSafety: { ...current, ...changes } };
}
