// The one reader of an ideal customer profile, wherever it comes from: the model's reply, the
// `icp` cache entry the listing editor writes, or a cache entry of an older or foreign shape.
// Every prompt that carries a profile gets it from here, so no prompt prints "[object Object]"
// for an entry the model wrote as an object, or walks a value it cannot print.

import type { IdealCustomerProfile } from './promptBlocks';

export const customerProfileLists = ['demographics', 'painPoints', 'motivations', 'searchBehavior', 'decisionFactors'] as const;

// Between the texts of one entry the model split into fields ({"point": …, "why": …}).
const fieldSeparator = ' — ';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * One profile entry as text: a text as it is; an object or a list the model wrote in its place as
 * its own texts (its values one level down, in order), joined by " — ", which is what the entry
 * says; anything without text (a number, a flag, an empty object) is no entry. Only one level is
 * looked at, so an entry of any depth costs one pass over its own fields.
 */
export function profileEntryText(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value !== 'object' || value === null) return null;
  const parts = (Array.isArray(value) ? value : Object.values(value)).filter(
    (part): part is string => typeof part === 'string' && part.trim() !== '',
  );
  return parts.length > 0 ? parts.join(fieldSeparator) : null;
}

function profileList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map(profileEntryText).filter((entry): entry is string => entry !== null);
}

/**
 * The profile a stored or replied value holds, in the profile's own type; null when it has no
 * persona (a profile without the person it describes is none: the Descriptions tab shows none
 * for it, and no prompt gets one). Texts stay as they are; a list that is missing or no list is
 * empty.
 */
export function readCustomerProfile(value: unknown): IdealCustomerProfile | null {
  if (!isRecord(value)) return null;
  const persona = profileEntryText(value.persona);
  if (persona === null || persona === '') return null;
  const profile = { persona } as IdealCustomerProfile;
  for (const key of customerProfileLists) profile[key] = profileList(value[key]);
  return profile;
}
