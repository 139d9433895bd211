// What the application says about itself, and its folders.
import { invoke } from './invoke';

export function getName(): Promise<string> {
  return invoke<string>('plugin:app|name', {});
}

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version', {});
}

export function getIdentifier(): Promise<string> {
  return invoke<string>('plugin:app|identifier', {});
}

export type BaseDirectory =
  | 'home' | 'desktop' | 'document' | 'download' | 'picture' | 'audio' | 'video' | 'public'
  | 'template' | 'config' | 'data' | 'localData' | 'cache' | 'temp' | 'runtime' | 'font'
  | 'executable' | 'resource' | 'appConfig' | 'appData' | 'appLocalData' | 'appCache' | 'appLog';

/** The folder's absolute path, joined with `path` when given. */
export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory, path: path ?? null });
}

export function joinPath(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|join', { paths });
}
