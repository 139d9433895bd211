// Loopback stand-in for the Notion API the native core calls (pages, block children), for the
// end-to-end suites. It records every page and block list, answers pages with an address of its
// own, and plays scripted failures in order. Tokens are checked, never printed.
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface NotionFakePage {
  id: string;
  parentPageId: string;
  title: string;
  url: string;
  /** Text of every paragraph appended to the page, in order. */
  paragraphs: string[];
}

export interface NotionFakeRequest {
  method: string;
  path: string;
  /** The parsed JSON body, or the raw text when it did not parse. */
  body: unknown;
  authorized: boolean;
}

export interface NotionFailure {
  /** Which requests fail: page creations or block appends. */
  on: 'create' | 'append';
  status: number;
  body: string;
}

export interface NotionFake {
  /** The value for `notionBase` of KESTRAVA_ENDPOINTS (ends in /v1). */
  readonly base: string;
  readonly pages: NotionFakePage[];
  readonly requests: NotionFakeRequest[];
  /** Queues failures, used one per matching request. */
  fail(...failures: NotionFailure[]): void;
  /** Only this token is accepted (401 otherwise); null accepts any. */
  acceptToken(token: string | null): void;
  reset(): void;
  close(): Promise<void>;
}

type Json = Record<string, unknown>;

const isRecord = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);

function titleOf(body: unknown): string {
  const parts = isRecord(body) && isRecord(body.properties) && isRecord(body.properties.title) ? body.properties.title.title : undefined;
  if (!Array.isArray(parts)) return '';
  return parts.map((p) => (isRecord(p) && isRecord(p.text) && typeof p.text.content === 'string' ? p.text.content : '')).join('');
}

function paragraphsOf(body: unknown): string[] {
  const children = isRecord(body) ? body.children : undefined;
  if (!Array.isArray(children)) return [];
  return children.map((block) => {
    const rich = isRecord(block) && isRecord(block.paragraph) ? block.paragraph.rich_text : undefined;
    if (!Array.isArray(rich)) return '';
    return rich.map((r) => (isRecord(r) && isRecord(r.text) && typeof r.text.content === 'string' ? r.text.content : '')).join('');
  });
}

const notionError = (status: number, code: string, message: string) =>
  JSON.stringify({ object: 'error', status, code, message });

export async function startNotionFake(): Promise<NotionFake> {
  const pages: NotionFakePage[] = [];
  const requests: NotionFakeRequest[] = [];
  let failures: NotionFailure[] = [];
  let token: string | null = null;
  let counter = 0;

  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      const path = new URL(req.url ?? '/', 'http://fake').pathname;
      const raw = Buffer.concat(chunks).toString('utf8');
      let body: unknown = raw;
      try {
        body = raw ? JSON.parse(raw) : null;
      } catch {
        // kept as text: the tests look at what arrived
      }
      const authorized = token === null || req.headers.authorization === `Bearer ${token}`;
      requests.push({ method: req.method ?? '', path, body, authorized });
      const send = (status: number, text: string) =>
        res.writeHead(status, { 'content-type': 'application/json' }).end(text);
      if (!authorized) return send(401, notionError(401, 'unauthorized', 'API token is invalid.'));

      const failFor = (on: NotionFailure['on']) => {
        const index = failures.findIndex((f) => f.on === on);
        return index < 0 ? undefined : failures.splice(index, 1)[0];
      };

      if (req.method === 'POST' && path === '/v1/pages') {
        const failure = failFor('create');
        if (failure) return send(failure.status, failure.body);
        counter += 1;
        const id = `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}`;
        const title = titleOf(body);
        const parent = isRecord(body) && isRecord(body.parent) && typeof body.parent.page_id === 'string' ? body.parent.page_id : '';
        const slug = title.replace(/[^A-Za-z0-9]+/g, '-').replace(/^-|-$/g, '');
        const url = `https://www.notion.so/${slug}-${id.replace(/-/g, '')}`;
        pages.push({ id, parentPageId: parent, title, url, paragraphs: [] });
        return send(200, JSON.stringify({ object: 'page', id, url }));
      }
      const append = /^\/v1\/blocks\/([^/]+)\/children$/.exec(path);
      if (req.method === 'PATCH' && append) {
        const failure = failFor('append');
        if (failure) return send(failure.status, failure.body);
        const page = pages.find((p) => p.id === decodeURIComponent(append[1]));
        if (!page) return send(404, notionError(404, 'object_not_found', 'Could not find block.'));
        page.paragraphs.push(...paragraphsOf(body));
        return send(200, JSON.stringify({ object: 'list', results: [] }));
      }
      const read = /^\/v1\/pages\/([^/]+)$/.exec(path);
      if (req.method === 'GET' && read) return send(200, JSON.stringify({ object: 'page', id: decodeURIComponent(read[1]) }));
      return send(404, notionError(404, 'invalid_request_url', 'Invalid request URL.'));
    });
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    base: `http://127.0.0.1:${port}/v1`,
    pages,
    requests,
    fail: (...more) => {
      failures.push(...more);
    },
    acceptToken: (accepted) => {
      token = accepted;
    },
    reset: () => {
      pages.length = 0;
      requests.length = 0;
      failures = [];
      token = null;
    },
    close: () =>
      new Promise<void>((resolve, reject) => {
        server.closeAllConnections();
        server.close((error) => (error ? reject(error) : resolve()));
      }),
  };
}
