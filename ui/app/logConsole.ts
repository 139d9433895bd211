// Mirrors native log records that arrive as "log://log" events into the browser console. The
// core forwards none today; the bridge is attached so that a forwarding target would just work.

interface LogRecord {
  level?: number;
  message?: string;
}

// Terminal colour codes the native formatter may leave in a message.
// eslint-disable-next-line no-control-regex
const ANSI_ESCAPES = /\u001b\[[0-9;]*m/g;

export function writeLogRecord(record: LogRecord): void {
  const message = String(record.message ?? '').replace(ANSI_ESCAPES, '');
  switch (record.level) {
    case 1:
    case 2:
      console.debug(message);
      break;
    case 4:
      console.warn(message);
      break;
    case 5:
      console.error(message);
      break;
    default:
      console.info(message);
  }
}

/** Resolves with a detach function; never rejects. */
export async function attachLogConsole(): Promise<() => void> {
  try {
    const { listen } = await import('../shell/event');
    return await listen<LogRecord>('log://log', (event) => writeLogRecord(event.payload));
  } catch {
    return () => {};
  }
}
