// The feature document of the Store Listing step: only text the model can read is taken.
// A PDF or Word file read as text is binary noise; sending it would waste a generation and
// produce a description about nothing.

import { readTextFile } from '../../shell/fs';
import { fileNameOf } from '../../publishing/localFiles';

export const featureDocumentFilter = { name: 'Documents', extensions: ['txt', 'md', 'doc', 'docx', 'pdf'] };

export const maxFeatureDocumentLength = 100_000;

export const unreadableDocumentText = 'Could not read file contents. Supported formats: .txt, .md';
export const documentTooLongText =
  'This document is longer than 100,000 characters. Shorten it to the key features and try again.';

const binaryExtensions = new Set(['pdf', 'doc', 'docx']);

export type FeatureDocumentRead = { ok: true; text: string } | { ok: false; error: string };

/** Whether the text of `path` can become a feature list, and why not. */
export function checkFeatureDocument(path: string, text: string): FeatureDocumentRead {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  if (binaryExtensions.has(extension)) return { ok: false, error: unreadableDocumentText };
  if (text.includes('\u0000') || text.includes('\uFFFD')) return { ok: false, error: unreadableDocumentText };
  if (text.length > maxFeatureDocumentLength) return { ok: false, error: documentTooLongText };
  return { ok: true, text };
}

export async function readFeatureDocument(path: string): Promise<FeatureDocumentRead> {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  if (dot > 0 && binaryExtensions.has(name.slice(dot + 1).toLowerCase())) return { ok: false, error: unreadableDocumentText };
  let text: string;
  try {
    text = await readTextFile(path);
  } catch (error) {
    console.warn('[Kestrava] Could not read the feature document:', error);
    return { ok: false, error: unreadableDocumentText };
  }
  return checkFeatureDocument(path, text);
}
