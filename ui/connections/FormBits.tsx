import type { ReactNode } from 'react';

/** The text field look shared by onboarding, settings and collaboration. */
export const inputClass =
  'w-full rounded-lg border border-kst-border bg-kst-surface-alt px-3 py-2 text-sm text-kst-text ' +
  'placeholder:text-kst-text-dim focus:border-kst-primary focus:outline-none';

/** A small caption above its control; the label element names the control for assistive tools. */
export function Field({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <label className="block space-y-1">
      <span className="text-xs font-medium text-kst-text-muted">{label}</span>
      {children}
    </label>
  );
}

/** A captioned one-line text input; a password input is kept out of the view's autofill. */
export function TextField({
  label,
  type,
  value,
  placeholder,
  onChange,
}: {
  label: ReactNode;
  type: 'text' | 'email' | 'tel' | 'password';
  value: string;
  placeholder?: string;
  onChange: (value: string) => void;
}) {
  return (
    <Field label={label}>
      <input
        type={type}
        value={value}
        placeholder={placeholder}
        autoComplete={type === 'password' ? 'off' : undefined}
        onChange={(e) => onChange(e.target.value)}
        className={inputClass}
      />
    </Field>
  );
}
