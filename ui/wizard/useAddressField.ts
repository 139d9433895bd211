// A web-address field that keeps what is typed to itself and hands on an address only when the
// user is done with it (Enter, or leaving the field), and only an http(s) one: a half-typed or
// unsafe value never becomes the app's link.

import { useCallback, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { isValidUrl } from './wizardFields';

export const invalidDeletionUrlText = 'Enter a full http(s) address, such as https://example.com/delete-account';

export interface AddressFieldOptions {
  /** What the field shows at first. */
  initial: string;
  /** Receives the trimmed address; with `clearable`, also the empty text of an emptied field. */
  onCommit: (address: string) => void;
  clearable?: boolean;
}

export function useAddressField({ initial, onCommit, clearable = false }: AddressFieldOptions) {
  const [draft, setDraft] = useState(initial);
  const [error, setError] = useState('');

  const commit = () => {
    const trimmed = draft.trim();
    if (trimmed !== '' && !isValidUrl(trimmed)) {
      setError(invalidDeletionUrlText);
      return;
    }
    setError('');
    if (trimmed !== '' || clearable) onCommit(trimmed);
  };

  /** Shows another value, as when the address was set elsewhere. */
  const show = useCallback((value: string) => {
    setDraft(value);
    setError('');
  }, []);

  return {
    error,
    show,
    inputProps: {
      value: draft,
      onChange: (e: ChangeEvent<HTMLInputElement>) => {
        setDraft(e.target.value);
        setError('');
      },
      onBlur: commit,
      onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          commit();
        }
      },
    },
  };
}
