import type { ViewId } from '../stores/navigationStore';

export type { ViewId, ViewState } from '../stores/navigationStore';

/** Pages created at their first visit and kept mounted (with their state) from then on. */
export const keepAlivePages = [
  'screenshot-studio',
  'analytics',
  'growth-intel',
  'prebuild',
  'collaboration',
] as const satisfies readonly ViewId[];

export type KeptPage = (typeof keepAlivePages)[number];

export const isKeptPage = (page: ViewId): page is KeptPage =>
  (keepAlivePages as readonly ViewId[]).includes(page);
