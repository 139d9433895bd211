/**
 * The name proposed for a report file: the report's name reduced to ASCII letters, digits,
 * blanks, "_" and "-" (file systems and mail clients all accept those), at most 60 characters,
 * then the UTC date. A name with nothing left becomes "Report".
 */
export function reportFileName(name: string, now: Date = new Date()): string {
  const cleaned = String(name ?? '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim()
    .replace(/\s+/g, ' ')
    .slice(0, 60)
    .trim();
  return `${cleaned || 'Report'} - ${now.toISOString().slice(0, 10)}.pdf`;
}
