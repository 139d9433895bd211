// Ending the application through the shell's orderly exit path.
import { invoke } from './invoke';

export async function exit(code = 0): Promise<void> {
  await invoke<null>('plugin:process|exit', { code });
}

/** Ends the application and starts the installed executable again (the updated one, if any). */
export async function relaunch(): Promise<void> {
  await invoke<null>('plugin:process|restart', {});
}
