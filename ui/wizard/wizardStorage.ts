// Reads and writes of the wizard state document, one queue per app. The wizard's saves, its last
// save on leaving and the listing editor's rewrites may overlap; queued, they land in the order
// they were started, so the row ends with the newest snapshot, and a read sees every write
// started before it.

import { getSettingDocument, setSetting, type StoredRead } from '../db/index';
import { readWizardStateValue, wizardStateKey, type WizardState } from './wizardState';

const queues = new Map<string, Promise<unknown>>();

function enqueue<T>(key: string, task: () => Promise<T>): Promise<T> {
  const previous = queues.get(key) ?? Promise.resolve();
  const run = previous.then(task, task);
  // The queue goes on after a failure; the caller still sees it.
  const tail = run.catch(() => undefined);
  queues.set(key, tail);
  void tail.then(() => {
    if (queues.get(key) === tail) queues.delete(key);
  });
  return run;
}

/**
 * The stored document. One whose text does not parse, nests too deeply or is not an object is
 * unreadable, and its text is kept by the db layer before the read answers.
 */
export function readWizardDocument(packageName: string): Promise<StoredRead<WizardState>> {
  const key = wizardStateKey(packageName);
  return enqueue(key, () => getSettingDocument(key, readWizardStateValue));
}

/**
 * Replaces the app's stored document; a document given as a value is stored as JSON. Written out
 * inside the queued task, so a value that cannot be written rejects the promise instead of
 * throwing at the caller.
 */
export function writeWizardDocument(packageName: string, document: unknown): Promise<void> {
  const key = wizardStateKey(packageName);
  return enqueue(key, () => setSetting(key, typeof document === 'string' ? document : JSON.stringify(document)));
}
