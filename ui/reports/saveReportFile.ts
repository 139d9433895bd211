// Asks where a report goes and writes it there. The shell's dialog and file modules load on
// the first export only.

/**
 * Opens the save dialog with `fileName` proposed; writes the bytes to the picked path only.
 * Returns the path, or null when the user cancelled.
 */
export async function saveReportFile(bytes: Uint8Array, fileName: string): Promise<string | null> {
  const [{ save }, { writeFile }] = await Promise.all([import('../shell/dialog'), import('../shell/fs')]);
  const path = await save({ defaultPath: fileName, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
  if (!path) return null;
  await writeFile(path, bytes);
  return path;
}
