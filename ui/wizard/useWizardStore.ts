// The wizard's one global store: the app being prepared, its answers, the step shown and the
// completion marks, loaded from and saved to the app's wizard state document.

import { create } from 'zustand';
import { errorText } from '../errors/index';
import {
  buildWizardDocument,
  defaultWizardSections,
  wizardStateFromDocument,
  type AppAccess,
  type AppBasics,
  type ContentRating,
  type DataSafety,
  type Declarations,
  type PrivacyPolicy,
  type StoreListing,
  type TargetAudience,
  type WizardSections,
} from './wizardState';
import { valueOrThrow } from '../db/storedRead';
import { readWizardDocument, writeWizardDocument } from './wizardStorage';
import { firstWizardStep, wizardStepIndex, wizardSteps, type WizardStepId } from './wizardSteps';

export interface SaveOptions {
  /** Writes even when nothing changed (the completion mark of the last step must be stored). */
  force?: boolean;
}

export interface WizardStoreState extends WizardSections {
  currentStep: WizardStepId;
  packageName: string | null;
  isLoaded: boolean;
  /**
   * Why the stored state could not be read, or null. While it is set nothing is saved: the
   * defaults on screen would replace the stored answers.
   */
  loadError: string | null;
  isDirty: boolean;
  isSaving: boolean;
  completedSteps: ReadonlySet<WizardStepId>;
  /** The stored document's top-level keys this version does not know; written back on save. */
  keptKeys: Record<string, unknown>;
  showGuidePanel: boolean;
  /** Counts section changes; a save clears `isDirty` only when none came in while it was written. */
  revision: number;
  /** Changes with every load and reset; answers of an earlier one are dropped. */
  session: number;
  /** Saves written or waiting; `isSaving` while any is. */
  pendingSaves: number;

  initWizard: (packageName: string) => Promise<void>;
  /** True when the document was written or nothing needed writing; false when the write failed. */
  saveToDb: (options?: SaveOptions) => Promise<boolean>;
  resetWizard: () => void;
  goToStep: (id: WizardStepId) => void;
  goNext: () => void;
  goBack: () => void;
  markStepComplete: (id: WizardStepId) => void;
  markStepIncomplete: (id: WizardStepId) => void;
  updateAppBasics: (changes: Partial<AppBasics>) => void;
  updateStoreListing: (changes: Partial<StoreListing>) => void;
  updateContentRating: (changes: Partial<ContentRating>) => void;
  updateTargetAudience: (changes: Partial<TargetAudience>) => void;
  updateDataSafety: (changes: Partial<DataSafety>) => void;
  updateAppAccess: (changes: Partial<AppAccess>) => void;
  updateDeclarations: (changes: Partial<Declarations>) => void;
  updatePrivacyPolicy: (changes: Partial<PrivacyPolicy>) => void;
  toggleGuidePanel: () => void;
}

function initialState(packageName: string | null) {
  return {
    currentStep: firstWizardStep,
    packageName,
    isLoaded: false,
    loadError: null as string | null,
    isDirty: false,
    completedSteps: new Set<WizardStepId>() as ReadonlySet<WizardStepId>,
    keptKeys: {} as Record<string, unknown>,
    ...defaultWizardSections(packageName ?? ''),
  };
}

export const useWizardStore = create<WizardStoreState>()((set, get) => {
  const update =
    <K extends keyof WizardSections>(key: K) =>
    (changes: Partial<WizardSections[K]>) =>
      set((s) => ({
        [key]: { ...s[key], ...changes },
        isDirty: true,
        revision: s.revision + 1,
      }) as Partial<WizardStoreState>);

  return {
    ...initialState(null),
    isSaving: false,
    showGuidePanel: true,
    revision: 0,
    session: 0,
    pendingSaves: 0,

    initWizard: async (packageName) => {
      const session = get().session + 1;
      set({ ...initialState(packageName), session });
      const stillCurrent = () => get().session === session;
      try {
        const read = await readWizardDocument(packageName);
        if (!stillCurrent()) return;
        // An unreadable state throws its reason (and where its text was kept).
        const stored = valueOrThrow(read);
        if (stored !== null) {
          const loaded = wizardStateFromDocument(stored, packageName);
          set({ ...loaded, completedSteps: new Set(loaded.completedSteps) });
        }
      } catch (error) {
        if (!stillCurrent()) return;
        console.error('Failed to load wizard state:', error);
        set({ loadError: errorText(error) || 'unknown error' });
      }
      if (stillCurrent()) set({ isLoaded: true, isDirty: false });
    },

    saveToDb: async (options = {}) => {
      const state = get();
      const { packageName, session, revision } = state;
      if (packageName === null) return !options.force;
      if (state.loadError !== null) return false;
      if (!state.isDirty && !options.force) return true;
      // The snapshot is taken now: a reset or another app's load right after does not change it.
      const document = buildWizardDocument({ ...state, completedSteps: [...state.completedSteps] });
      set((s) => ({ pendingSaves: s.pendingSaves + 1, isSaving: true }));
      let ok = true;
      try {
        await writeWizardDocument(packageName, document);
        const now = get();
        if (now.session === session && now.revision === revision) set({ isDirty: false });
      } catch (error) {
        console.error('Failed to save wizard state:', error);
        ok = false;
      }
      set((s) => ({ pendingSaves: s.pendingSaves - 1, isSaving: s.pendingSaves - 1 > 0 }));
      return ok;
    },

    resetWizard: () => set((s) => ({ ...initialState(null), session: s.session + 1, revision: 0 })),

    goToStep: (id) => set({ currentStep: id }),
    goNext: () =>
      set((s) => {
        const next = wizardSteps[wizardStepIndex(s.currentStep) + 1];
        return next ? { currentStep: next.id } : {};
      }),
    goBack: () =>
      set((s) => {
        const index = wizardStepIndex(s.currentStep);
        return index > 0 ? { currentStep: wizardSteps[index - 1].id } : {};
      }),
    markStepComplete: (id) => set((s) => ({ completedSteps: new Set([...s.completedSteps, id]) })),
    markStepIncomplete: (id) =>
      set((s) => ({ completedSteps: new Set([...s.completedSteps].filter((step) => step !== id)) })),

    updateAppBasics: update('appBasics'),
    updateStoreListing: update('storeListing'),
    updateContentRating: update('contentRating'),
    updateTargetAudience: update('targetAudience'),
    updateDataSafety: update('dataSafety'),
    updateAppAccess: update('appAccess'),
    updateDeclarations: update('declarations'),
    updatePrivacyPolicy: update('privacyPolicy'),
    toggleGuidePanel: () => set((s) => ({ showGuidePanel: !s.showGuidePanel })),
  };
});

/**
 * Remembers which app the wizard held when a slow action (an AI call, a dialog, a bundle scan)
 * started; its answer may only touch the store while that same load is still shown.
 */
export function wizardTicket(): { packageName: string | null; isCurrent(): boolean } {
  const { packageName, session } = useWizardStore.getState();
  return {
    packageName,
    isCurrent: () => {
      const now = useWizardStore.getState();
      return now.session === session && now.packageName === packageName;
    },
  };
}
