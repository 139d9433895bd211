// The real writes behind the profile and team imports.

import { setServiceAccountPath } from '../api/index';
import { addApp, savePrebuildReport, saveDraft } from '../db/index';
import { playCategories } from '../publishing/listingDraft';
import { builtInTemplates } from '../screenshots/templates';
import { useSettingsStore } from '../stores/settingsStore';
import type { ImportTargets } from './configImport';
import type { ReadConfigOptions } from './configValidation';
import { loadCustomTemplates, saveCustomTemplates } from './customTemplates';

export const importTargets: ImportTargets = {
  save: (update) => useSettingsStore.getState().save(update),
  setServiceAccountPath,
  addApp,
  saveDraft,
  savePrebuildReport,
  loadTemplates: loadCustomTemplates,
  saveTemplates: saveCustomTemplates,
};

export const importOptions: ReadConfigOptions = {
  categoryIds: playCategories.map((c) => c.id),
  reservedTemplateIds: builtInTemplates.map((t) => t.id),
};
