// A bundle scan's permissions turned into data-safety answers, added to what the user has.

import { mapPermissionsToDataTypes, type DataTypeEntry } from '../dataSafetyTaxonomy';
import type { DataSafety } from '../wizardState';

export type ScanMerge = Pick<DataSafety, 'aabPermissions' | 'dataTypes' | 'collectsData'>;

/**
 * The section's new scan fields: the permissions as reported, and the current entries followed
 * by one entry per mapped type not yet declared. Entries the user already has keep their answers.
 */
export function mergeScannedTypes(current: Pick<DataSafety, 'dataTypes'>, permissions: readonly string[]): ScanMerge {
  const dataTypes: DataTypeEntry[] = [...current.dataTypes];
  const known = new Set(dataTypes.map((entry) => entry.type));
  for (const row of mapPermissionsToDataTypes(permissions)) {
    if (known.has(row.dataType)) continue;
    known.add(row.dataType);
    dataTypes.push({
      type: row.dataType,
      collected: true,
      shared: false,
      purpose: row.purpose,
      collectionPurposes: [row.purpose],
      sharingPurposes: [],
      isOptional: false,
      isEphemeral: false,
    });
  }
  return { aabPermissions: [...permissions], dataTypes, collectsData: dataTypes.length > 0 };
}
