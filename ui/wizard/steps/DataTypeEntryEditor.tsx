import { X } from 'lucide-react';
import { dataSafetyPurposes, entryCollectionPurposes, type DataTypeEntry } from '../dataSafetyTaxonomy';

export interface DataTypeEntryEditorProps {
  entry: DataTypeEntry;
  onUpdate: (changes: Partial<DataTypeEntry>) => void;
  onRemove: () => void;
}

const toggled = (list: readonly string[], value: string) =>
  list.includes(value) ? list.filter((v) => v !== value) : [...list, value];

/** A click on a collection purpose; an older entry's single `purpose` is where the list starts. */
export function toggleCollectionPurpose(entry: DataTypeEntry, purpose: string): Pick<DataTypeEntry, 'collectionPurposes' | 'purpose'> {
  const collectionPurposes = toggled(entryCollectionPurposes(entry), purpose);
  return { collectionPurposes, purpose: collectionPurposes[0] ?? '' };
}

function PurposeButtons({ label, chosen, onToggle }: { label: string; chosen: readonly string[]; onToggle: (purpose: string) => void }) {
  return (
    <div role="group" aria-label={label} className="space-y-1.5">
      <p className="text-xs font-medium text-kst-text-muted">{label}</p>
      <div className="flex flex-wrap gap-1.5">
        {dataSafetyPurposes.map((purpose) => {
          const on = chosen.includes(purpose);
          return (
            <button
              key={purpose}
              type="button"
              aria-pressed={on}
              onClick={() => onToggle(purpose)}
              className={`rounded-full border px-2.5 py-1 text-xs ${
                on ? 'border-kst-primary bg-kst-primary/10 text-kst-primary' : 'border-kst-border text-kst-text-dim hover:text-kst-text'
              }`}
            >
              {purpose}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function DataTypeEntryEditor({ entry, onUpdate, onRemove }: DataTypeEntryEditorProps) {
  const flags: { key: 'collected' | 'shared' | 'isOptional' | 'isEphemeral'; label: string }[] = [
    { key: 'collected', label: 'Collected' },
    { key: 'shared', label: 'Shared' },
    { key: 'isOptional', label: 'Optional' },
    { key: 'isEphemeral', label: 'Ephemeral' },
  ];
  return (
    <li aria-label={entry.type} className="space-y-3 rounded-lg border border-kst-border bg-kst-surface p-4">
      <div className="flex items-start justify-between gap-3">
        <span className="break-words text-sm font-semibold text-kst-text">{entry.type}</span>
        <button type="button" aria-label={`Remove ${entry.type}`} onClick={onRemove} className="rounded p-1 text-kst-text-dim hover:text-kst-error">
          <X className="h-4 w-4" />
        </button>
      </div>
      <div className="flex flex-wrap gap-4">
        {flags.map((flag) => (
          <label key={flag.key} className="flex items-center gap-1.5 text-xs text-kst-text">
            <input type="checkbox" checked={entry[flag.key]} onChange={(e) => onUpdate({ [flag.key]: e.target.checked })} />
            {flag.label}
          </label>
        ))}
      </div>
      {entry.collected && (
        <PurposeButtons
          label="Why collected?"
          chosen={entryCollectionPurposes(entry)}
          onToggle={(purpose) => onUpdate(toggleCollectionPurpose(entry, purpose))}
        />
      )}
      {entry.shared && (
        <PurposeButtons
          label="Why shared?"
          chosen={entry.sharingPurposes}
          onToggle={(purpose) => onUpdate({ sharingPurposes: toggled(entry.sharingPurposes, purpose) })}
        />
      )}
    </li>
  );
}
