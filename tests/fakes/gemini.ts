// Loopback stand-in for the Gemini generateContent endpoint, for Vitest and the end-to-end suites.
// Replies are scripted in order; with nothing scripted it answers the default reply. It answers
// CORS preflights so that the app's page (another origin) can call it.
import { createServer, type IncomingHttpHeaders } from 'node:http';
import type { AddressInfo } from 'node:net';

export const GEMINI_PATH = '/v1beta/models/gemini-2.5-flash:generateContent';

export type GeminiReply =
  /** A 200 with one candidate whose first part is `text`, sent `delayMs` after the request (0 when absent). */
  | { text: string; finishReason?: string; delayMs?: number }
  /** A refusal with the given status and body. */
  | { status: number; body: string }
  /** A 200 with this exact body (for replies missing parts of the usual path). */
  | { rawBody: string };

export interface GeminiRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  /** The parsed JSON body, or the raw text when it did not parse. */
  body: unknown;
}

export interface GeminiFake {
  /** Origin to use as the Gemini base address, e.g. http://127.0.0.1:41234 */
  readonly base: string;
  readonly requests: GeminiRequest[];
  /** Queues replies, used one per generateContent request. */
  script(...replies: GeminiReply[]): void;
  /** Reply used when nothing is queued; initially the text "ok". */
  setDefault(reply: GeminiReply): void;
  /** Only these keys are accepted (400 API_KEY_INVALID otherwise); null accepts every key. */
  acceptKeys(keys: string[] | null): void;
  reset(): void;
  close(): Promise<void>;
}

export const rateLimited = (): GeminiReply => ({
  status: 429,
  body: JSON.stringify({
    error: {
      code: 429,
      message: 'Resource has been exhausted (e.g. check quota).',
      status: 'RESOURCE_EXHAUSTED',
    },
  }),
});

export const badRequest = (message = 'Request contains an invalid argument.'): GeminiReply => ({
  status: 400,
  body: JSON.stringify({ error: { code: 400, message, status: 'INVALID_ARGUMENT' } }),
});

const invalidKey = (): GeminiReply => ({
  status: 400,
  body: JSON.stringify({
    error: {
      code: 400,
      message: 'API key not valid. Please pass a valid API key.',
      status: 'INVALID_ARGUMENT',
      details: [{ reason: 'API_KEY_INVALID' }],
    },
  }),
});

function candidateBody(text: string, finishReason: string): string {
  return JSON.stringify({
    candidates: [{ content: { parts: [{ text }], role: 'model' }, finishReason, index: 0 }],
    usageMetadata: { promptTokenCount: 1, candidatesTokenCount: 1, totalTokenCount: 2 },
    modelVersion: 'gemini-2.5-flash',
  });
}

const corsHeaders = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'POST, OPTIONS',
  'access-control-allow-headers': 'content-type, x-goog-api-key',
  'access-control-max-age': '600',
};

export async function startGeminiFake(): Promise<GeminiFake> {
  const requests: GeminiRequest[] = [];
  let queue: GeminiReply[] = [];
  let fallback: GeminiReply = { text: 'ok' };
  let accepted: Set<string> | null = null;

  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      const url = new URL(req.url ?? '/', 'http://fake');
      if (req.method === 'OPTIONS') {
        res.writeHead(204, corsHeaders).end();
        return;
      }
      const raw = Buffer.concat(chunks).toString('utf8');
      let body: unknown = raw;
      try {
        body = JSON.parse(raw);
      } catch {
        // kept as text: the tests look at what arrived
      }
      requests.push({
        method: req.method ?? '',
        path: url.pathname,
        query: url.searchParams,
        headers: req.headers,
        body,
      });
      if (url.pathname !== GEMINI_PATH || req.method !== 'POST') {
        res.writeHead(404, { ...corsHeaders, 'content-type': 'text/plain' }).end('Not Found');
        return;
      }
      const key = req.headers['x-goog-api-key'];
      let reply: GeminiReply;
      if (accepted && (typeof key !== 'string' || !accepted.has(key))) reply = invalidKey();
      else reply = queue.shift() ?? fallback;

      const headers = { ...corsHeaders, 'content-type': 'application/json; charset=UTF-8' };
      if ('rawBody' in reply) res.writeHead(200, headers).end(reply.rawBody);
      else if ('status' in reply) res.writeHead(reply.status, headers).end(reply.body);
      else {
        const { text, finishReason, delayMs } = reply;
        const send = () => res.writeHead(200, headers).end(candidateBody(text, finishReason ?? 'STOP'));
        if (delayMs) setTimeout(send, delayMs);
        else send();
      }
    });
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    base: `http://127.0.0.1:${port}`,
    requests,
    script: (...replies) => {
      queue.push(...replies);
    },
    setDefault: (reply) => {
      fallback = reply;
    },
    acceptKeys: (keys) => {
      accepted = keys ? new Set(keys) : null;
    },
    reset: () => {
      requests.length = 0;
      queue = [];
      fallback = { text: 'ok' };
      accepted = null;
    },
    close: () =>
      new Promise<void>((resolve, reject) => {
        server.closeAllConnections();
        server.close((err) => (err ? reject(err) : resolve()));
      }),
  };
}
