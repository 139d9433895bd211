// The application's own version, taken from package.json at build time (only this one field
// ends up in the bundle). The native core is configured with the same number.
import { version } from '../../package.json';

export const appVersion: string = version;
