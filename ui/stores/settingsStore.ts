import { create } from 'zustand';
import { getAllSettings, saveAllSettings, valueOrThrow, type KeptSetting } from '../db';
import { defaultSettingsRecord, settingsKeys, type AppSettings } from '../db/appSettings';

export type { AppSettings } from '../db/appSettings';

export interface SettingsState extends AppSettings {
  /** False until the first `load` has finished. */
  loaded: boolean;
  /** Reads the stored settings over the defaults. */
  load: () => Promise<void>;
  /** Applies the change at once, then writes all sixteen settings. */
  save: (changes: Partial<AppSettings>) => Promise<void>;
  /** Applies the change without writing it. */
  set: (changes: Partial<AppSettings>) => void;
  /** Stored rows that could not be read and were kept under a backup key by a save of this run. */
  kept: KeptSetting[];
}

function settingsOf(state: AppSettings): AppSettings {
  const record = {} as Record<keyof AppSettings, unknown>;
  for (const key of settingsKeys) record[key] = state[key];
  return record as AppSettings;
}

/** Keeps only the settings keys of a change (a caller's spread may bring others along). */
function onlySettings(changes: Partial<AppSettings>): Partial<AppSettings> {
  const picked: Partial<Record<keyof AppSettings, unknown>> = {};
  for (const key of settingsKeys) {
    if (Object.prototype.hasOwnProperty.call(changes, key)) picked[key] = changes[key];
  }
  return picked as Partial<AppSettings>;
}

// Writes of all sixteen rows run one after another, in the order the saves were made, so the
// rows always end with the newest snapshot, whatever order the facility runs statements in.
let writeQueue: Promise<void> = Promise.resolve();

export const useSettingsStore = create<SettingsState>()((set, get) => ({
  ...defaultSettingsRecord(),
  loaded: false,
  kept: [],

  load: async () => {
    // A refused read rejects, as it always did: the caller shows why.
    const stored = valueOrThrow(await getAllSettings());
    set({ ...defaultSettingsRecord(), ...stored, loaded: true });
  },

  save: (changes) => {
    set(onlySettings(changes));
    const snapshot = settingsOf(get());
    const write = writeQueue.then(async () => {
      const kept = await saveAllSettings(snapshot);
      if (kept.length > 0) set((state) => ({ kept: [...state.kept, ...kept] }));
    });
    // A failed write is the caller's to report; the next save still runs.
    writeQueue = write.catch(() => undefined);
    return write;
  },

  set: (changes) => set(onlySettings(changes)),
}));
