// Short texts for the updater widget's failures. The tests compare letter case exactly: the
// updater facility's texts are matched as it writes them.
const rules: Array<[string[], string]> = [
  [['Failed to fetch', 'network', 'ECONNREFUSED', 'timed out'], 'Cannot reach update server'],
  [['404', 'Not Found'], 'Update manifest not found (latest.json missing from server)'],
  [['403', 'Forbidden'], 'Access denied to update server'],
  [['pubkey', 'signature', 'verify'], 'Signature verification failed — rebuild with matching key'],
  [['deserialize', 'JSON', 'parse', 'Unexpected'], 'Invalid update manifest (latest.json is malformed)'],
];

const MAX_LENGTH = 60;

export function updaterErrorText(text: string): string {
  for (const [needles, short] of rules) {
    if (needles.some((needle) => text.includes(needle))) return short;
  }
  return text.length > MAX_LENGTH ? `${text.slice(0, 57)}...` : text;
}
