// The console's Step 3 check boxes, category by category, with the ones the declared entries
// stand for marked.

import { formatWhole } from '../../api/figures';
import { Check } from 'lucide-react';
import { matchConsoleDataTypes, type DataTypeEntry } from '../dataSafetyTaxonomy';
import { checklistCategories, isDeclared } from './guideValues';

export function DataTypeChecklist({ entries }: { entries: readonly DataTypeEntry[] }) {
  const matched = matchConsoleDataTypes(entries);
  const categories = checklistCategories(matched);
  return (
    <div className="flex min-w-0 flex-col gap-2">
      <div className="grid min-w-0 grid-cols-2 gap-2">
        {categories.map((c) => (
          <div
            key={c.category}
            aria-label={c.category}
            role="group"
            className={`min-w-0 rounded-md border p-2 ${c.matchedCount > 0 ? 'border-kst-primary/40 bg-kst-primary/5' : 'border-kst-border'}`}
          >
            <p className={`flex justify-between gap-2 text-xs font-semibold ${c.matchedCount > 0 ? 'text-kst-primary' : 'text-kst-text-dim'}`}>
              <span className="min-w-0 break-words">{c.category}</span>
              <span className="shrink-0 font-mono">
                {formatWhole(c.matchedCount)}/{c.types.length}
              </span>
            </p>
            <ul className="mt-1 flex flex-col gap-0.5">
              {c.types.map((t) => (
                <li
                  key={t.type}
                  data-matched={t.matched || undefined}
                  className={`flex items-center gap-1.5 text-xs ${t.matched ? 'font-medium text-kst-text' : 'text-kst-text-dim'}`}
                >
                  {t.matched ? (
                    <Check className="h-3 w-3 shrink-0 text-kst-primary" aria-label="matched" />
                  ) : (
                    <span className="h-3 w-3 shrink-0" aria-hidden />
                  )}
                  {t.type}
                </li>
              ))}
            </ul>
          </div>
        ))}
      </div>
      {matched.size > 0 ? (
        <p className="text-xs text-kst-text-dim">
          <strong className="text-kst-text">Tip:</strong> Items marked with ✓ are auto-detected from your wizard data. Review and
          check any additional types your app collects.
        </p>
      ) : (
        entries.some(isDeclared) && (
          <p role="note" className="rounded-md border border-kst-warning/30 bg-kst-warning/10 px-2.5 py-2 text-xs text-kst-warning">
            Your data types couldn't be auto-matched to console categories. Check the types that apply from the list above based on
            what your app collects.
          </p>
        )
      )}
    </div>
  );
}
