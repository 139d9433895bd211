// Distinct review comments that all share one `commentHash`, as someone who wants the merge to
// compare them could write. The hash is FNV-1a over pairs of UTF-16 units (mixed afterwards in a
// way that depends only on its state and the length), so the last pair of a text of fixed length
// can be chosen to bring the state to any value.
import { commentHash } from '../analytics/reviewStats';

const FNV_PRIME = 0x01000193;
const FNV_OFFSET = 0x811c9dc5;

/** The inverse of the prime modulo 2^32 (Newton's iteration doubles the correct bits each step). */
const PRIME_INVERSE = (() => {
  let x = FNV_PRIME;
  for (let i = 0; i < 5; i += 1) x = Math.imul(x, 2 - Math.imul(FNV_PRIME, x));
  return x;
})();

/** `count` distinct comments of `length` (even) UTF-16 units, all of one hash. */
export function collidingComments(count: number, length = 40): string[] {
  const target = 0x5eed1e55;
  const comments: string[] = [];
  for (let i = 0; i < count; i += 1) {
    const head = `Comment ${i} `.padEnd(length - 2, '.');
    let h = FNV_OFFSET;
    for (let k = 0; k < head.length; k += 2) h = Math.imul(h ^ (head.charCodeAt(k) | (head.charCodeAt(k + 1) << 16)), FNV_PRIME);
    // (h ^ last) * prime = target.
    const last = Math.imul(target, PRIME_INVERSE) ^ h;
    comments.push(head + String.fromCharCode(last & 0xffff, last >>> 16));
  }
  const hash = commentHash(comments[0]);
  if (comments.some((c) => commentHash(c) !== hash)) throw new Error('the comments do not share one hash');
  return comments;
}
