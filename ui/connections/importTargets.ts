// The real writes behind the profile and team imports.

import { setServiceAccountPath } from '../api/index';
import { addApp, savePrebuildReport, saveDraft } from '../db/index';
import { playCategories } from '../publishing/listingDraft';
import { builtInTemplates } from '../screenshots/templates';
import { useSettingsStore } from '../stores/settingsStore';
import type { ImportTargets } from './configImport';
import type { ReadConfigOptions } from './configValidation';
import { updateCustomTemplates } from './customTemplates';

export const importTargets: ImportTargets = {
  save: (update) => useSettingsStore.getState().save(update),
  setServiceAccountPath,
  addApp,
  saveDraft,
  savePrebuildReport,
  updateTemplates: updateCustomTemplates,
};

export const importOptions: ReadConfigOptions = {
  categoryIds: playCategories.map((c) => c.id),
  reservedTemplateIds: builtInTemplates.map((t) => t.id),
};
