// Picks the declared data types: common groups in one click, chips to remove, and the whole
// console list on demand. Each change goes straight to the caller.

import { formatWhole } from '../../api/figures';
import { useState } from 'react';
import { X } from 'lucide-react';
import { dataSafetyCategories, newDataTypeEntry } from '../dataSafetyTaxonomy';
import { hasType, quickAddDataTypeGroups, readDataTypeEntries, withTypeRemoved, withTypesAdded, type GuideSection } from './guideValues';

export interface DataTypePickerProps {
  dataSafety: GuideSection;
  onUpdate: (changes: GuideSection) => void;
}

export function DataTypePicker({ dataSafety, onUpdate }: DataTypePickerProps) {
  const [browsing, setBrowsing] = useState(false);
  const entries = readDataTypeEntries(dataSafety);
  const shownTypes = [...new Set(entries.map((e) => e.type))];

  return (
    <div className="flex min-w-0 flex-col gap-2">
      <div>
        <p className="text-sm font-semibold text-kst-text">What data does your app collect?</p>
        <p className="text-xs text-kst-text-dim">
          Select the data types below — these map to Play Console's Step 3 "Data types" checkboxes.
        </p>
      </div>
      <p className="text-xs text-kst-text-dim">Common — tap to add:</p>
      <div className="flex flex-wrap gap-1.5">
        {quickAddDataTypeGroups.map((g) => {
          const complete = g.types.every((t) => hasType(entries, t));
          return (
            <button
              key={g.label}
              type="button"
              onClick={() => onUpdate({ dataTypes: withTypesAdded(entries, g.types) })}
              className={`rounded-full border px-2.5 py-1 text-xs ${
                complete ? 'border-kst-success/40 bg-kst-success/10 text-kst-success' : 'border-kst-border text-kst-text hover:border-kst-primary'
              }`}
            >
              {(complete ? '✓ ' : '+ ') + g.label}
            </button>
          );
        })}
      </div>
      {shownTypes.length > 0 && (
        <ul aria-label="Selected data types" className="flex flex-wrap gap-1.5">
          {shownTypes.map((type) => (
            <li key={type} className="flex min-w-0 max-w-full items-center gap-1 rounded-full bg-kst-primary/10 py-0.5 pl-2.5 pr-1 text-xs text-kst-primary">
              <span className="min-w-0 break-all">{type}</span>
              <button
                type="button"
                aria-label={`Remove ${type}`}
                onClick={() => onUpdate({ dataTypes: withTypeRemoved(entries, type) })}
                className="rounded-full p-0.5 hover:bg-kst-primary/20"
              >
                <X className="h-3 w-3" aria-hidden />
                <span className="sr-only">×</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <button
        type="button"
        onClick={() => setBrowsing((v) => !v)}
        aria-expanded={browsing}
        className="self-start text-xs text-kst-primary hover:underline"
      >
        {browsing ? 'Hide full list ▴' : 'Browse all categories ▾'}
      </button>
      {browsing && (
        <div className="grid min-w-0 grid-cols-2 gap-2">
          {dataSafetyCategories.map((c) => {
            const present = c.types.filter((t) => hasType(entries, t)).length;
            return (
              <fieldset key={c.category} className="min-w-0 rounded-md border border-kst-border p-2">
                <legend className="px-1 text-xs font-semibold text-kst-text">
                  {c.category}
                  {present > 0 && <span className="ml-1 font-mono text-kst-primary">{`(${formatWhole(present)}/${c.types.length})`}</span>}
                </legend>
                {c.types.map((type) => (
                  <label key={type} className="flex items-center gap-1.5 text-xs text-kst-text-muted">
                    <input
                      type="checkbox"
                      checked={hasType(entries, type)}
                      onChange={(e) =>
                        onUpdate({
                          dataTypes: e.target.checked ? [...entries, newDataTypeEntry(type)] : withTypeRemoved(entries, type),
                        })
                      }
                    />
                    {type}
                  </label>
                ))}
              </fieldset>
            );
          })}
        </div>
      )}
    </div>
  );
}
