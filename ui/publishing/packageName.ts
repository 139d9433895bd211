// Android package names as Google Play accepts them: dot-separated parts of ASCII letters and
// digits, each part beginning with a letter, at least two parts (no underscores, no hyphens).
const packageNamePattern = /^[A-Za-z][A-Za-z0-9]*(\.[A-Za-z][A-Za-z0-9]*)+$/;

export function isValidPackageName(name: string): boolean {
  return packageNamePattern.test(name);
}
