// Self-update: the core fetches the update manifest, offers only a version newer than the
// installed one, and installs a download only after its signature has verified.
import { invoke } from './invoke';
import { listen } from './event';

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

/** Download progress: the total (when the server says), each chunk, the end. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

let nextChannel = 1;

async function withProgress(
  command: 'plugin:updater|download' | 'plugin:updater|download_and_install',
  onEvent?: (event: DownloadEvent) => void,
): Promise<void> {
  if (!onEvent) {
    await invoke<null>(command, {});
    return;
  }
  const event = `updater://download/${Date.now()}-${nextChannel++}`;
  const unlisten = await listen<DownloadEvent>(event, (e) => onEvent(e.payload));
  try {
    await invoke<null>(command, { event });
  } finally {
    unlisten();
  }
}

export class Update implements UpdateInfo {
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | null;
  readonly body: string | null;

  constructor(info: UpdateInfo) {
    this.version = info.version;
    this.currentVersion = info.currentVersion;
    this.date = info.date ?? null;
    this.body = info.body ?? null;
  }

  /** Downloads and verifies; install() then puts it in place. */
  download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return withProgress('plugin:updater|download', onEvent);
  }

  async install(): Promise<void> {
    await invoke<null>('plugin:updater|install', {});
  }

  /** Downloads, verifies and installs; the new version runs after a restart. */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return withProgress('plugin:updater|download_and_install', onEvent);
  }
}

/** The offered update, or null when the installed version is the newest. */
export async function check(): Promise<Update | null> {
  const info = await invoke<UpdateInfo | null>('plugin:updater|check', {});
  return info ? new Update(info) : null;
}
