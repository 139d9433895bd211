// Every read of stored data on the real SQLite shell: nothing stored, the value, a refused
// statement, a cut-off text, a value nested too deeply (and the nesting limit at its boundary),
// a value its reader refuses; and the kept texts, which no later write of their entry loses.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';

type Ops = typeof import('./index');

let shell: SqliteShell;
let db: Ops;
/** While set, every SELECT the page runs fails with this text. */
let refuse: string | undefined;

beforeEach(async () => {
  refuse = undefined;
  shell = installSqliteShell({ failWith: (query) => (refuse !== undefined && query.trimStart().startsWith('SELECT') ? refuse : undefined) });
  vi.resetModules();
  db = await import('./index');
  await (await import('./connection')).getDb();
});

afterEach(() => {
  shell.close();
});

function run(sql: string, ...values: unknown[]): void {
  shell.raw.prepare(sql).run(...values);
}

function keptRows(): { source: string; row_key: string; data: string }[] {
  return shell.raw.prepare('SELECT source, row_key, data FROM kept_rows ORDER BY id').all() as never;
}

/** An object whose lists and objects nest `levels` deep, the object itself counting as one. */
function nestedText(levels: number): string {
  return `{"deep":${'['.repeat(levels - 1)}${']'.repeat(levels - 1)}}`;
}

const good = '{"title":"Stored","list":[1,2]}';
const cutOff = good.slice(0, 12);

interface DocumentPlace {
  name: string;
  source: string;
  rowKey: string;
  /** Stores the text as the entry's row. */
  store(text: string): void;
  /** Reads the entry; a reader, when given, checks its value. */
  read(reader?: (value: unknown) => unknown): Promise<import('./storedRead').StoredRead<unknown>>;
  /** Writes the entry anew through the page's own write. */
  write(): Promise<void>;
}

const documentPlaces: DocumentPlace[] = [
  {
    name: 'getAiCache',
    source: 'ai_cache',
    rowKey: 'com.a::competitors',
    store: (text) => run("INSERT OR REPLACE INTO ai_cache (cache_key, package_name, data) VALUES ('com.a::competitors', 'com.a', ?)", text),
    read: (reader) => db.getAiCache('com.a', 'competitors', reader),
    write: () => db.setAiCache('com.a', 'competitors', [{ title: 'Manual' }]),
  },
  {
    name: 'getSessionSnapshot',
    source: 'session_snapshots',
    rowKey: 'com.a',
    store: (text) => run("INSERT OR REPLACE INTO session_snapshots (package_name, data) VALUES ('com.a', ?)", text),
    read: (reader) => db.getSessionSnapshot('com.a', reader),
    write: () => db.saveSessionSnapshot('com.a', { score: 1 }),
  },
  {
    name: 'loadDraft',
    source: 'drafts',
    rowKey: 'com.a',
    store: (text) => run("INSERT OR REPLACE INTO drafts (package_name, data) VALUES ('com.a', ?)", text),
    read: (reader) => db.loadDraft('com.a', reader),
    write: () => db.saveDraft('com.a', { title: 'New' }),
  },
  {
    name: 'loadWizardState',
    source: 'wizard_state',
    rowKey: 'com.a',
    store: (text) => run("INSERT OR REPLACE INTO wizard_state (package_name, current_step, data) VALUES ('com.a', 2, ?)", text),
    read: async (reader) => {
      const read = await db.loadWizardState('com.a', reader);
      return read.kind === 'value' ? { kind: 'value', value: read.value.data } : read;
    },
    write: () => db.saveWizardState('com.a', 3, { step: 3 }),
  },
  {
    name: 'getSettingDocument (the wizard document)',
    source: 'settings',
    rowKey: 'wizard_state_com.a',
    store: (text) => run("INSERT OR REPLACE INTO settings (key, value) VALUES ('wizard_state_com.a', ?)", text),
    read: (reader) => db.getSettingDocument('wizard_state_com.a', reader),
    write: () => db.setSetting('wizard_state_com.a', '{"currentStep":"appBasics"}'),
  },
  {
    name: 'getPrebuildReports (a row’s document)',
    source: 'prebuild_reports',
    rowKey: '1',
    store: (text) =>
      run("INSERT OR REPLACE INTO prebuild_reports (id, title, description, data) VALUES (1, 'T', 'D', ?)", text),
    read: async (reader) => {
      const read = await db.getPrebuildReports(reader ? (value) => reader(value) : undefined);
      if (read.kind === 'unreadable') return read;
      return read.value.length === 0 ? { kind: 'none' } : read.value[0].document;
    },
    write: async () => {
      await db.savePrebuildReport('T2', 'D2', '', 'market', { verdict: 'Go' });
    },
  },
];

describe.each(documentPlaces)('$name', (place) => {
  it('nothing stored is none and keeps nothing', async () => {
    expect(await place.read()).toEqual({ kind: 'none' });
    expect(keptRows()).toEqual([]);
  });

  it('a stored document is its value', async () => {
    place.store(good);
    expect(await place.read()).toEqual({ kind: 'value', value: { title: 'Stored', list: [1, 2] } });
    expect(keptRows()).toEqual([]);
  });

  it('a refused statement is unreadable with its reason, not a rejection', async () => {
    place.store(good);
    refuse = 'database is locked';
    expect(await place.read()).toEqual({ kind: 'unreadable', reason: 'database is locked', keptAs: null });
    refuse = undefined;
    expect(await place.read()).toMatchObject({ kind: 'value' });
  });

  it.each([
    { name: 'cut off', text: cutOff, reason: 'the stored text is not valid JSON' },
    { name: 'nested 5,000 deep', text: nestedText(5000), reason: 'the stored value is nested too deeply' },
    { name: 'nested 101 deep', text: nestedText(101), reason: 'the stored value is nested too deeply' },
  ])('a text $name is unreadable, kept once, and still kept after the entry is written again', async ({ text, reason }) => {
    place.store(text);
    const first = await place.read();
    expect(first).toEqual({ kind: 'unreadable', reason, keptAs: 'kept row 1' });
    // Reading it again keeps no second copy.
    expect(await place.read()).toEqual(first);
    expect(keptRows()).toEqual([{ source: place.source, row_key: place.rowKey, data: text }]);
    await place.write();
    expect(keptRows()).toEqual([{ source: place.source, row_key: place.rowKey, data: text }]);
  });

  it('nested exactly 100 deep is read', async () => {
    place.store(nestedText(100));
    expect((await place.read()).kind).toBe('value');
    expect(keptRows()).toEqual([]);
  });

  it('a value its reader refuses is unreadable with the reader’s reason and kept', async () => {
    place.store('[1,2]');
    const read = await place.read((value) => {
      if (!Array.isArray(value) || value.length > 1) throw new Error('not one of ours');
      return value;
    });
    expect(read).toEqual({ kind: 'unreadable', reason: 'not one of ours', keptAs: 'kept row 1' });
    expect(keptRows()).toEqual([{ source: place.source, row_key: place.rowKey, data: '[1,2]' }]);
  });

  it('two different unreadable texts of one row are both kept', async () => {
    place.store(cutOff);
    expect(await place.read()).toMatchObject({ keptAs: 'kept row 1' });
    place.store('{also broken');
    expect(await place.read()).toMatchObject({ keptAs: 'kept row 2' });
    expect(keptRows().map((r) => r.data)).toEqual([cutOff, '{also broken']);
  });
});

describe('a kept row that cannot be written', () => {
  it('is still unreadable, says it was not kept, and names no kept row', async () => {
    const failing = installSqliteShell({
      file: shell.file,
      failWith: (query) => (query.startsWith('INSERT OR IGNORE INTO kept_rows') ? 'disk full' : undefined),
    });
    try {
      vi.resetModules();
      const ops: Ops = await import('./index');
      run("INSERT INTO ai_cache (cache_key, package_name, data) VALUES ('com.a::icp', 'com.a', '{cut')");
      expect(await ops.getAiCache('com.a', 'icp')).toEqual({
        kind: 'unreadable',
        reason: 'the stored text is not valid JSON (its text could not be kept: disk full)',
        keptAs: null,
      });
    } finally {
      failing.close();
    }
  });
});

describe('the AI cache stamp', () => {
  it('a stale stamp is still deleted and reads as none; a current one loses its stamp', async () => {
    run("INSERT INTO ai_cache (cache_key, package_name, data) VALUES ('com.a::brand', 'com.a', '{\"a\":1,\"_cacheVersion\":1}')");
    expect(await db.getAiCache('com.a', 'brand')).toEqual({ kind: 'none' });
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM ai_cache').get()).toEqual({ n: 0 });
    await db.setAiCache('com.a', 'brand', { a: 2 });
    expect(await db.getAiCache('com.a', 'brand')).toEqual({ kind: 'value', value: { a: 2 } });
  });

  it('the reader sees the value without its stamp', async () => {
    await db.setAiCache('com.a', 'icp', { persona: 'P' });
    const seen: unknown[] = [];
    await db.getAiCache('com.a', 'icp', (value) => seen.push(value));
    expect(seen).toEqual([{ persona: 'P' }]);
  });
});

// Reads of lists and figures: an empty table is a value, a refused statement is unreadable.
const tablePlaces: { name: string; read: () => Promise<import('./storedRead').StoredRead<unknown>>; empty: unknown; fill: () => Promise<void>; filled: (value: unknown) => void }[] = [
  { name: 'getApps', read: () => db.getApps(), empty: [], fill: () => db.addApp('com.a', 'A', false), filled: (v) => expect(v).toMatchObject([{ packageName: 'com.a' }]) },
  { name: 'getAuditLog', read: () => db.getAuditLog(), empty: [], fill: () => db.addAuditEntry('app_added', 'A', 'com.a'), filled: (v) => expect(v).toMatchObject([{ action: 'app_added' }]) },
  {
    name: 'getApprovalRequests',
    read: () => db.getApprovalRequests('pending'),
    empty: [],
    fill: async () => void (await db.createApprovalRequest('com.a', 'beta')),
    filled: (v) => expect(v).toMatchObject([{ packageName: 'com.a', status: 'pending' }]),
  },
  {
    name: 'getCachedReviews',
    read: () => db.getCachedReviews('com.a'),
    empty: [],
    fill: async () => void (await db.cacheReviews('com.a', [{ authorName: 'R', starRating: 5, comment: 'ok', lastModifiedSeconds: '1' }])),
    filled: (v) => expect(v).toMatchObject([{ starRating: 5 }]),
  },
  {
    name: 'getPrebuildReports',
    read: () => db.getPrebuildReports(),
    empty: [],
    fill: async () => void (await db.savePrebuildReport('T', 'D', 'C', 'market', { verdict: 'Go' })),
    filled: (v) => expect(v).toMatchObject([{ title: 'T', document: { kind: 'value', value: { verdict: 'Go' } } }]),
  },
  {
    name: 'getPublishLogs',
    read: () => db.getPublishLogs('com.a'),
    empty: [],
    fill: () => db.addPublishLog({ packageName: 'com.a', track: 'beta', status: 'success' }),
    filled: (v) => expect(v).toMatchObject([{ status: 'success' }]),
  },
  {
    name: 'getTrackedKeywords',
    read: () => db.getTrackedKeywords('com.a'),
    empty: [],
    fill: async () => void (await db.addTrackedKeyword('com.a', 'notes')),
    filled: (v) => expect(v).toMatchObject([{ keyword: 'notes' }]),
  },
  {
    name: 'getLatestRanks',
    read: () => db.getLatestRanks('com.a'),
    empty: [],
    fill: async () => void (await db.addTrackedKeyword('com.a', 'notes')),
    filled: (v) => expect(v).toMatchObject([{ keyword: 'notes', rank: null }]),
  },
  {
    name: 'getAllRankHistory',
    read: () => db.getAllRankHistory('com.a'),
    empty: [],
    fill: async () => db.addRankEntry(await db.addTrackedKeyword('com.a', 'notes'), 4),
    filled: (v) => expect(v).toMatchObject([{ keyword: 'notes', rank: 4 }]),
  },
  {
    name: 'getRankHistory',
    read: () => db.getRankHistory(1),
    empty: [],
    fill: async () => db.addRankEntry(await db.addTrackedKeyword('com.a', 'notes'), 4),
    filled: (v) => expect(v).toMatchObject([{ rank: 4 }]),
  },
  {
    name: 'getAsoSnapshots',
    read: () => db.getAsoSnapshots('com.a'),
    empty: [],
    fill: () => db.saveAsoSnapshot('com.a', 70),
    filled: (v) => expect(v).toMatchObject([{ score: 70 }]),
  },
  {
    name: 'getTrackedKeywordCount',
    read: () => db.getTrackedKeywordCount('com.a'),
    empty: 0,
    fill: async () => void (await db.addTrackedKeyword('com.a', 'notes')),
    filled: (v) => expect(v).toBe(1),
  },
  {
    name: 'getGeminiUsageStats',
    read: () => db.getGeminiUsageStats(),
    empty: { callsToday: 0, callsThisMonth: 0, tokensToday: 0, tokensThisMonth: 0 },
    fill: () => db.logGeminiCall('x', 10),
    filled: (v) => expect(v).toMatchObject({ callsToday: 1, tokensToday: 10 }),
  },
  {
    name: 'getAllSettings',
    read: () => db.getAllSettings(),
    empty: expect.objectContaining({ brandVoice: 'professional', geminiRpdLimit: 500 }),
    fill: () => db.setSetting('brandVoice', 'casual'),
    filled: (v) => expect(v).toMatchObject({ brandVoice: 'casual' }),
  },
];

describe.each(tablePlaces)('$name', (place) => {
  it('an empty table is a value, not nothing; a filled one its rows', async () => {
    expect(await place.read()).toEqual({ kind: 'value', value: place.empty });
    await place.fill();
    const read = await place.read();
    expect(read.kind).toBe('value');
    place.filled((read as { value: unknown }).value);
  });

  it('a refused statement is unreadable with its reason: refused is not empty', async () => {
    await place.fill();
    refuse = 'database is locked';
    expect(await place.read()).toEqual({ kind: 'unreadable', reason: 'database is locked', keptAs: null });
  });
});

describe.each([
  { name: 'getSetting', read: () => db.getSetting('brandVoice'), fill: () => db.setSetting('brandVoice', 'casual'), value: 'casual' },
  {
    name: 'getLastCheckTime',
    read: () => db.getLastCheckTime('com.a'),
    fill: async () => db.addRankEntry(await db.addTrackedKeyword('com.a', 'notes'), 4),
    value: expect.stringMatching(/^\d{4}-\d{2}-\d{2} /),
  },
])('$name', (place) => {
  it('nothing stored is none; stored, the value; refused, unreadable', async () => {
    expect(await place.read()).toEqual({ kind: 'none' });
    await place.fill();
    expect(await place.read()).toEqual({ kind: 'value', value: place.value });
    refuse = 'database is locked';
    expect(await place.read()).toEqual({ kind: 'unreadable', reason: 'database is locked', keptAs: null });
  });
});

describe('settings keep their own kept rows', () => {
  it('an unreadable list setting reads as its default and a save keeps it under <key>.unreadable, not in kept_rows', async () => {
    await db.setSetting('prebuildSkills', '[cut');
    expect(await db.getAllSettings()).toMatchObject({ kind: 'value', value: { prebuildSkills: [] } });
    expect(await db.saveAllSettings({ prebuildSkills: ['Kotlin'] })).toEqual([
      { key: 'prebuildSkills', backupKey: 'prebuildSkills.unreadable' },
    ]);
    expect(await db.getSetting('prebuildSkills.unreadable')).toEqual({ kind: 'value', value: '[cut' });
    expect(keptRows()).toEqual([]);
  });
});

describe('the page lines', () => {
  it('say the reason and where the text was kept', async () => {
    const { couldNotLoadText, readFailureText, valueOrThrow, StoredReadError } = await import('./storedRead');
    const kept = { kind: 'unreadable', reason: 'the stored text is not valid JSON', keptAs: 'kept row 3' } as const;
    expect(couldNotLoadText('the stored draft for Notes', kept)).toBe(
      'Could not load the stored draft for Notes: the stored text is not valid JSON; it was kept as kept row 3',
    );
    expect(readFailureText({ kind: 'unreadable', reason: 'database is locked', keptAs: null })).toBe('database is locked');
    expect(() => valueOrThrow(kept)).toThrow(StoredReadError);
    expect(() => valueOrThrow(kept)).toThrow('the stored text is not valid JSON; it was kept as kept row 3');
    expect(valueOrThrow({ kind: 'none' })).toBeNull();
  });
});
