// The hooks every Analytics and Growth Intel test file shares: each test starts with no app
// selected and an empty listing draft, and ends with its tree unmounted, the database writes it
// started finished and its spies undone.

import { afterEach, beforeEach, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { setSetting } from '../db/index';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import type { SqliteShell } from './sqliteShell';

export interface PageStateOptions {
  /** Stores a Gemini key before each test, so the AI features run. */
  geminiKey?: boolean;
  /** Silences console.warn (the features log the failures the tests provoke). */
  quietWarnings?: boolean;
}

/** Registers the hooks; call it at the top of the file, after sharedTestDatabase. */
export function resetPageState(shell: SqliteShell, options: PageStateOptions = {}): void {
  beforeEach(async () => {
    useNavigationStore.getState().setSelectedApp(null);
    useListingDraftStore.getState().reset();
    if (options.geminiKey) await setSetting('geminiApiKey', 'test-key');
    if (options.quietWarnings) vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(async () => {
    cleanup();
    await shell.ipc.settled();
    vi.restoreAllMocks();
  });
}
