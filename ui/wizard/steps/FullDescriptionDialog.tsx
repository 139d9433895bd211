import { useEffect, useRef, useState } from 'react';
import { X } from 'lucide-react';
import { Counter, primaryButtonClass, secondaryButtonClass } from './StepParts';

export const fullDescriptionLimit = 4000;

export interface FullDescriptionDialogProps {
  value: string;
  onChange: (value: string) => void;
  onClose: () => void;
}

/** The full description in a large editor; edits a copy that only "Save Changes" hands back. */
export function FullDescriptionDialog({ value, onChange, onClose }: FullDescriptionDialogProps) {
  const [draft, setDraft] = useState(value);
  const area = useRef<HTMLTextAreaElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    area.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-6">
      <div role="dialog" aria-modal="true" aria-label="Full Description" className="flex max-h-full w-full max-w-4xl flex-col rounded-xl border border-kst-border bg-kst-bg">
        <div className="flex items-center justify-between border-b border-kst-border px-6 py-4">
          <div className="flex items-center gap-3">
            <h2 className="text-lg font-semibold text-kst-text">Full Description</h2>
            <Counter count={draft.length} limit={fullDescriptionLimit} />
          </div>
          <button type="button" aria-label="Close" onClick={onClose} className="rounded p-1 text-kst-text-dim hover:text-kst-text">
            <X className="h-5 w-5" />
          </button>
        </div>
        <textarea
          ref={area}
          aria-label="Full description text"
          value={draft}
          maxLength={fullDescriptionLimit}
          onChange={(e) => setDraft(e.target.value.slice(0, fullDescriptionLimit))}
          className="m-6 min-h-[50vh] flex-1 resize-none rounded-lg border border-kst-border bg-kst-surface-alt p-4 text-sm text-kst-text focus:border-kst-primary focus:outline-none"
        />
        <div className="flex justify-end gap-3 border-t border-kst-border px-6 py-4">
          <button type="button" onClick={onClose} className={secondaryButtonClass}>
            Cancel
          </button>
          <button
            type="button"
            onClick={() => {
              onChange(draft);
              onClose();
            }}
            className={primaryButtonClass}
          >
            Save Changes
          </button>
        </div>
      </div>
    </div>
  );
}
