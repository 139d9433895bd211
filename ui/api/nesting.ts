// Values read from files and stored documents may nest arbitrarily; copying or writing them back
// walks every level, and past a few thousand the page runs out of stack. Nothing this app writes
// nests more than a handful of levels, so a value deeper than this is refused where it is read.
export const maxNesting = 100;

/** True when lists and objects in `value` nest deeper than `limit` levels; walks without recursion. */
export function nestedDeeperThan(value: unknown, limit = maxNesting): boolean {
  const pending: Array<{ value: unknown; depth: number }> = [{ value, depth: 0 }];
  while (pending.length > 0) {
    const { value: next, depth } = pending.pop()!;
    if (typeof next !== 'object' || next === null) continue;
    if (depth >= limit) return true;
    for (const child of Array.isArray(next) ? next : Object.values(next)) {
      if (typeof child === 'object' && child !== null) pending.push({ value: child, depth: depth + 1 });
    }
  }
  return false;
}
