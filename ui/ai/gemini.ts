// The one client for Google's Gemini API. The page calls it directly over HTTPS; every call
// reads the saved key afresh, so a saved key takes effect at once and an unsaved edit does not.
import { formatWhole } from '../api/figures';
import { getSetting, logGeminiCall, valueOrThrow } from '../db';
import { repairJson } from './repairJson';

const PRODUCTION_GEMINI_BASE = 'https://generativelanguage.googleapis.com';
export const GEMINI_MODEL_PATH = '/v1beta/models/gemini-2.5-flash:generateContent';

declare global {
  interface Window {
    /** Set by the core's bridge script in test-enabled builds to point the page at a fake. */
    __KESTRAVA_GEMINI_BASE__?: string;
  }
}

/** The Gemini API origin: the production host unless the core has provided another one. */
export function geminiBase(): string {
  const provided = typeof window === 'undefined' ? undefined : window.__KESTRAVA_GEMINI_BASE__;
  return typeof provided === 'string' && provided !== ''
    ? provided.replace(/\/+$/, '')
    : PRODUCTION_GEMINI_BASE;
}

export const geminiEndpoint = (): string => geminiBase() + GEMINI_MODEL_PATH;

export const NO_GEMINI_KEY = 'Gemini API key not configured. Go to Settings.';

export async function getGeminiApiKey(): Promise<string> {
  // A key that could not be read rejects with why, as a refused read always did.
  const key = (valueOrThrow(await getSetting('geminiApiKey')) ?? '').trim();
  if (!key) throw new Error(NO_GEMINI_KEY);
  return key;
}

interface GenerationConfig {
  temperature?: number;
  maxOutputTokens: number;
  responseMimeType?: string;
}

export interface GeminiRequestBody {
  contents: [{ parts: [{ text: string }] }];
  generationConfig: GenerationConfig;
}

export function geminiRequestBody(prompt: string, config: GenerationConfig): GeminiRequestBody {
  return { contents: [{ parts: [{ text: prompt }] }], generationConfig: config };
}

// The key travels in a header, never in the address, so it cannot end up in logs or error
// texts that quote the URL.
function postToGemini(key: string, body: GeminiRequestBody): Promise<Response> {
  return fetch(geminiEndpoint(), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'x-goog-api-key': key },
    body: JSON.stringify(body),
  });
}

interface GeminiReply {
  candidates?: Array<{ content?: { parts?: Array<{ text?: unknown }> }; finishReason?: unknown }>;
}

export function readGeminiReply(reply: unknown): { text: string; finishReason: string } {
  const candidate = (reply as GeminiReply | null)?.candidates?.[0];
  const text = candidate?.content?.parts?.[0]?.text;
  const finishReason = candidate?.finishReason;
  return {
    text: typeof text === 'string' ? text : '',
    finishReason: typeof finishReason === 'string' ? finishReason : '',
  };
}

/** Tokens estimated for the usage meter: four characters (UTF-16 code units) per token. */
export const estimateTokens = (prompt: string, answer: string): number =>
  Math.round((prompt.length + answer.length) / 4);

function recordUsage(feature: string, tokens: number): void {
  Promise.resolve()
    .then(() => logGeminiCall(feature, tokens))
    .catch((err: unknown) => console.warn('[Kestrava] Could not record Gemini usage:', err));
}

export async function generateText(
  prompt: string,
  maxOutputTokens = 8192,
  feature = 'unknown',
  temperature = 0.7,
  responseMimeType?: string,
): Promise<string> {
  const key = await getGeminiApiKey();
  const config: GenerationConfig = { temperature, maxOutputTokens };
  if (responseMimeType) config.responseMimeType = responseMimeType;
  const res = await postToGemini(key, geminiRequestBody(prompt, config));
  if (!res.ok) {
    const body = await res.text();
    throw new Error(`Gemini API error (${formatWhole(res.status)}): ${body}`);
  }
  const { text, finishReason } = readGeminiReply(await res.json());
  recordUsage(feature, estimateTokens(prompt, text));
  if (finishReason === 'MAX_TOKENS') {
    console.warn(`[Kestrava] Gemini response truncated (MAX_TOKENS) for feature: ${feature}`);
  }
  return text;
}

export async function generateJson<T = unknown>(
  prompt: string,
  maxOutputTokens = 8192,
  feature = 'unknown',
  temperature = 0.7,
): Promise<T> {
  const text = await generateText(prompt, maxOutputTokens, feature, temperature, 'application/json');
  try {
    return JSON.parse(text) as T;
  } catch {
    // decorated or truncated: try the repaired text below
  }
  try {
    const repaired = JSON.parse(repairJson(text)) as T;
    console.warn(`[Kestrava] Gemini JSON reply repaired before parsing for feature: ${feature}`);
    return repaired;
  } catch (err) {
    const reason = err instanceof Error ? err.message : String(err);
    throw new Error(
      `Failed to parse Gemini JSON response: ${reason}\n\nRaw (first 500 chars): ${text.slice(0, 500)}`,
    );
  }
}

/** Whether Gemini accepts a minimal request with this key. Never throws, writes no usage row. */
export async function testGeminiKey(key: string): Promise<boolean> {
  try {
    const res = await postToGemini(
      key,
      geminiRequestBody('Say "ok"', { maxOutputTokens: 10 }),
    );
    return res.ok;
  } catch {
    return false;
  }
}
