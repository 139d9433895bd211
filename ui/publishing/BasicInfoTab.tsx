import { formatWhole } from '../api/figures';
import type { ReactNode } from 'react';
import { listingLimits, playCategories, type DraftField } from './listingDraft';
import { useListingDraftStore } from './useListingDraftStore';

export const inputClass =
  'kst-input w-full rounded-lg border border-kst-border bg-kst-surface px-3 py-2 text-sm text-kst-text placeholder:text-kst-text-dim';

export function Field({ label, htmlFor, children, aside }: { label: string; htmlFor: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <div className="flex items-baseline justify-between">
        <label htmlFor={htmlFor} className="text-sm font-medium text-kst-text">
          {label}
        </label>
        {aside}
      </div>
      {children}
    </div>
  );
}

export function Counter({ length, limit }: { length: number; limit: number }) {
  return (
    <span className={`font-mono text-xs ${length > limit ? 'text-kst-error' : 'text-kst-text-dim'}`}>
      {formatWhole(length)}/{formatWhole(limit)}
    </span>
  );
}

function TextField({
  field,
  label,
  type = 'text',
  placeholder,
}: {
  field: DraftField;
  label: string;
  type?: string;
  placeholder?: string;
}) {
  const value = useListingDraftStore((s) => s[field]);
  const setField = useListingDraftStore((s) => s.setField);
  const id = `basic-${field}`;
  return (
    <Field label={label} htmlFor={id}>
      <input
        id={id}
        type={type}
        value={value}
        placeholder={placeholder}
        onChange={(e) => setField(field, e.target.value)}
        className={inputClass}
      />
    </Field>
  );
}

export function BasicInfoTab() {
  const appName = useListingDraftStore((s) => s.appName);
  const packageName = useListingDraftStore((s) => s.packageName);
  const category = useListingDraftStore((s) => s.category);
  const setField = useListingDraftStore((s) => s.setField);

  return (
    <div className="max-w-2xl space-y-5">
      <Field
        label="App Name"
        htmlFor="basic-appName"
        aside={<Counter length={appName.length} limit={listingLimits.appName} />}
      >
        <input
          id="basic-appName"
          type="text"
          value={appName}
          maxLength={listingLimits.appName}
          onChange={(e) => setField('appName', e.target.value)}
          className={inputClass}
        />
      </Field>

      <Field label="Package Name" htmlFor="basic-packageName">
        <input
          id="basic-packageName"
          type="text"
          value={packageName}
          readOnly
          className={`${inputClass} cursor-default font-mono text-kst-text-muted`}
        />
      </Field>

      <Field label="Category" htmlFor="basic-category">
        <select
          id="basic-category"
          value={category}
          onChange={(e) => setField('category', e.target.value)}
          className={inputClass}
        >
          <option value="">Select a category...</option>
          {playCategories.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      </Field>

      <hr className="border-kst-border" />
      <h3 className="text-base font-semibold text-kst-text">Contact Information</h3>

      <TextField field="contactEmail" label="Email *" type="email" />
      <TextField field="contactPhone" label="Phone" type="tel" />
      <TextField field="contactWebsite" label="Website" type="url" placeholder="https://" />
      <TextField field="privacyPolicyUrl" label="Privacy Policy URL" type="url" placeholder="https://" />
    </div>
  );
}
