// The service-account key file as the setup screens show it: chosen in a dialog, pushed to the
// core, and described by its client e-mail and project id.

import { setServiceAccountPath } from '../api/index';
import { open } from '../shell/dialog';
import { readJsonText } from '../api/storedValue';
import { readTextFile } from '../shell/fs';
import { invoke } from '../shell/invoke';

export interface KeyFileInfo {
  clientEmail: string;
  projectId: string;
}

export const noKeyFileInfo: KeyFileInfo = { clientEmail: '', projectId: '' };

const text = (value: unknown) => (typeof value === 'string' ? value : '');

async function readKeyFileDirectly(path: string): Promise<KeyFileInfo> {
  try {
    const read = readJsonText(await readTextFile(path));
    if (!read.ok) return noKeyFileInfo;
    const parsed = read.value;
    if (typeof parsed !== 'object' || parsed === null) return noKeyFileInfo;
    const key = parsed as Record<string, unknown>;
    return { clientEmail: text(key.client_email), projectId: text(key.project_id) };
  } catch {
    return noKeyFileInfo;
  }
}

/** The key information of the file the core holds, read directly from `path` when the core fails. */
export async function keyFileInfo(path: string): Promise<KeyFileInfo> {
  try {
    const info = await invoke<{ clientEmail?: unknown; projectId?: unknown }>(
      'read_service_account_info',
      {},
    );
    return { clientEmail: text(info?.clientEmail), projectId: text(info?.projectId) };
  } catch {
    return readKeyFileDirectly(path);
  }
}

/**
 * Pushes a newly chosen file to the core and describes it. When the core refuses the path it still
 * holds the previous file, so its answer would describe that one: read the chosen file instead.
 */
export async function pushKeyFile(path: string): Promise<KeyFileInfo> {
  try {
    await setServiceAccountPath(path);
  } catch {
    return readKeyFileDirectly(path);
  }
  return keyFileInfo(path);
}

/** Hands a just saved key-file path to the core; a refusal is logged, the saved setting stays. */
export function pushSavedKeyFilePath(path: string): void {
  if (!path) return;
  setServiceAccountPath(path).catch((error: unknown) =>
    console.warn('[Kestrava] Service account path not accepted:', error),
  );
}

/** The open dialog for one JSON key file; null when nothing was chosen or the dialog failed. */
export async function chooseKeyFile(): Promise<string | null> {
  try {
    const chosen = await open({ multiple: false, filters: [{ name: 'JSON', extensions: ['json'] }] });
    return typeof chosen === 'string' ? chosen : null;
  } catch (error) {
    console.warn('[Kestrava] File dialog failed:', error);
    return null;
  }
}
