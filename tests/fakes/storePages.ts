// Store pages of invented apps, and the store host that serves them (build/kestrava-store-fake in
// a child process). The pages use exactly the markup the core's store scans read, the same as the
// native builder in store_pages.cpp: a search page of result tiles and a details page.
//
// Each search query and each details id has its own list of answers, used in turn with the last
// one repeating; anything unscripted gets 404. Every store request is logged with its arrival time.
import { spawn, type ChildProcess } from 'node:child_process';
import { resolve, join } from 'node:path';
import { createInterface } from 'node:readline';

const fakeBinary = join(resolve(__dirname, '../..'), 'build', 'kestrava-store-fake');

export interface StoreFakeApp {
  id: string;
  name: string;
  developer?: string;
  /** "4.5" */
  rating?: string | number;
  /** The review count, e.g. "12840" */
  ratingCount?: string | number;
  /** "100,000+" */
  installs?: string;
  /** A category id, e.g. "HEALTH_AND_FITNESS" */
  category?: string;
  description?: string;
  iconUrl?: string;
}

export interface StoreAnswer {
  status: number;
  html: string;
}

export interface StoreFileAnswer {
  status: number;
  body: Buffer | string;
  contentType?: string;
}

export interface StoreRequest {
  /** Path and query exactly as sent, e.g. /store/search?q=focus%20timer&c=apps&hl=en&gl=us */
  target: string;
  /** Arrival, milliseconds since the Unix epoch. */
  atMs: number;
}

/** The six characters the page scans decode back. */
export function htmlEscape(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

const text = (value: string | number | undefined) => (value === undefined ? '' : String(value));

/**
 * A search results page. A name reads back when its escaped form is 1 to 100 bytes long; the
 * filler keeps each tile's name out of the stretch the scan searches after the previous link.
 */
export function storeSearchPage(apps: StoreFakeApp[]): string {
  let page =
    '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Search results</title>' +
    '</head><body><main><section class="results">\n';
  for (const app of apps) {
    page +=
      `<div role="listitem" class="tile" aria-label="${htmlEscape(app.name)}">` +
      `<a class="tile-link" href="/store/apps/details?id=${app.id}">` +
      `<span class="developer">${htmlEscape(text(app.developer))}</span>`;
    if (text(app.rating)) page += `<span class="rating">${htmlEscape(text(app.rating))}</span>`;
    page += `<span class="filler">${' '.repeat(200)}</span></a></div>\n`;
  }
  return page + '</section></main></body></html>\n';
}

/**
 * A details page. Empty fields are left out and read back empty; developer, rating, review count,
 * installs and category are read up to the next double quote, so they must not hold one.
 */
export function storeDetailsPage(app: StoreFakeApp): string {
  const name = app.name;
  const developer = text(app.developer);
  const description = text(app.description);
  const rating = text(app.rating);
  const ratingCount = text(app.ratingCount);
  let head = '<!doctype html><html lang="en"><head><meta charset="utf-8">\n';
  if (name) {
    head += `<title>${htmlEscape(name)} - Apps on Google Play</title>\n`;
    head += `<meta property="og:title" content="${htmlEscape(name)}">\n`;
  }
  if (description) head += `<meta property="og:description" content="${htmlEscape(description)}">\n`;
  if (app.iconUrl) head += `<meta property="og:image" content="${htmlEscape(app.iconUrl)}">\n`;

  let data = '{"@type":"SoftwareApplication"';
  if (app.category) data += `,"applicationCategory":"${app.category}"`;
  if (developer) data += `,"author":{"name":"${developer}"}`;
  if (rating || ratingCount) {
    data += ',"aggregateRating":{"@type":"AggregateRating"';
    if (rating) data += `,"ratingValue":"${rating}"`;
    if (ratingCount) data += `,"ratingCount":"${ratingCount}"`;
    data += '}';
  }
  if (app.installs) data += `,"numDownloads":"${app.installs}"`;
  data += '}';

  return (
    `${head}<script type="application/ld+json">${data}</script>\n</head><body><main>\n` +
    `<h1>${htmlEscape(name)}</h1>\n<div class="developer">${htmlEscape(developer)}</div>\n` +
    `<p class="description">${htmlEscape(description)}</p>\n</main></body></html>\n`
  );
}

function exited(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once('exit', () => done()));
}

/** build/kestrava-store-fake in a child process; `base` is the app's `storeBase` endpoint. */
export class StoreFakeProcess {
  private constructor(
    private readonly child: ChildProcess,
    readonly base: string,
  ) {}

  static async start(): Promise<StoreFakeProcess> {
    const child = spawn(fakeBinary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    const line = await new Promise<string>((done, failed) => {
      createInterface({ input: child.stdout! }).once('line', done);
      child.once('error', failed);
      child.once('exit', (code) => failed(new Error(`kestrava-store-fake exited (${code})`)));
    });
    return new StoreFakeProcess(child, (JSON.parse(line) as { base: string }).base);
  }

  private async control(route: string, body: unknown): Promise<void> {
    const response = await fetch(`${this.base}/_fake/${route}`, { method: 'POST', body: JSON.stringify(body) });
    if (!response.ok) throw new Error(`store fake ${route}: ${response.status} ${await response.text()}`);
  }

  /** Answers for the search of this query (as typed, before percent-encoding). */
  setSearch(query: string, answers: StoreAnswer[]): Promise<void> {
    return this.control('search', { query, answers });
  }

  /** Answers for the details page of this package name. */
  setDetails(id: string, answers: StoreAnswer[]): Promise<void> {
    return this.control('details', { id, answers });
  }

  /** Answers for any other path, e.g. an icon a details page names (`${store.base}/icons/a.png`). */
  setFile(path: string, answers: StoreFileAnswer[]): Promise<void> {
    return this.control('file', {
      path,
      answers: answers.map((a) => ({
        status: a.status,
        base64: Buffer.from(a.body).toString('base64url'),
        ...(a.contentType ? { contentType: a.contentType } : {}),
      })),
    });
  }

  /** Every store request since the start or the last reset, in arrival order. */
  async requests(): Promise<StoreRequest[]> {
    return (await (await fetch(`${this.base}/_fake/requests`)).json()) as StoreRequest[];
  }

  /** Forgets every script and the request log. */
  reset(): Promise<void> {
    return this.control('reset', {});
  }

  // The fake serves until its standard input closes.
  async close(): Promise<void> {
    this.child.stdin?.end();
    await exited(this.child);
  }
}
