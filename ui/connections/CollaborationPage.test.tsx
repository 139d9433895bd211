import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InvokeArgs } from '../shell/invoke';
import { installSqliteShell, tempDatabaseFile, type SqliteShell } from '../test/sqliteShell';
import { readTextFileAnswer, refusedTemplateChanges, sampleDraft as draft, sampleTemplate } from './testFixtures';

// The page against a real SQLite file; dialogs and files are the shell's page commands, answered
// here as the facilities would: a chosen path (or null for cancel) and file contents.
let shell: SqliteShell;
let files: Map<string, string>;
let nextOpen: string | null;
let nextSave: string | null;

function answer(cmd: string, args: InvokeArgs): unknown {
  switch (cmd) {
    case 'plugin:dialog|open':
      return nextOpen;
    case 'plugin:dialog|save':
      return nextSave;
    case 'plugin:fs|read_text_file':
      return readTextFileAnswer(files, args);
    case 'plugin:fs|write_text_file':
      files.set(String(args.path), String(args.contents));
      return null;
    case 'set_service_account_path':
      return null;
    default:
      throw `Command ${cmd} not found`;
  }
}

/** While set, a SELECT whose text matches fails with its text ("database is locked"). */
let refuseReads: { match: RegExp; reason: string } | null = null;

async function start(file?: string) {
  shell = installSqliteShell({
    file,
    otherCommands: answer,
    failWith: (query) =>
      refuseReads && query.trimStart().startsWith('SELECT') && refuseReads.match.test(query) ? refuseReads.reason : undefined,
  });
  vi.resetModules();
  const db = await import('../db/index');
  const { useSettingsStore } = await import('../stores/settingsStore');
  await useSettingsStore.getState().load();
  const { CollaborationPage } = await import('./CollaborationPage');
  return { db, useSettingsStore, CollaborationPage };
}

beforeEach(() => {
  refuseReads = null;
  files = new Map();
  nextOpen = null;
  nextSave = null;
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  shell.close();
});

describe('settings profiles', () => {
  it('exports with every option off exactly the profile keys, and cancelling writes nothing', async () => {
    const { db, useSettingsStore, CollaborationPage } = await start();
    await useSettingsStore.getState().save({ developerName: 'Solo', geminiApiKey: 'secret-key' });
    await db.addApp('com.example.notes', 'Notes', false);
    await db.saveDraft('com.example.notes', draft);
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);

    await user.click(screen.getByLabelText('Prebuild Discovery reports'));
    await user.click(screen.getByLabelText('Screenshot Studio custom templates'));
    await user.click(screen.getByRole('button', { name: /Export Profile/ }));
    await waitFor(() => expect(shell.ipc.callsOf('plugin:dialog|save')).toHaveLength(1));
    expect(files.size).toBe(0);
    expect(screen.queryByRole('status')).toBeNull();

    nextSave = '/out/kestrava-profile.json';
    await user.click(screen.getByRole('button', { name: /Export Profile/ }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Profile exported successfully. Includes 1 app draft(s).',
    );
    const saveCall = shell.ipc.callsOf('plugin:dialog|save')[1].args;
    expect(saveCall).toMatchObject({
      options: { defaultPath: 'kestrava-profile.json', filters: [{ name: 'Kestrava Profile', extensions: ['json'] }] },
    });
    const text = files.get('/out/kestrava-profile.json')!;
    const written = JSON.parse(text) as Record<string, unknown>;
    expect(Object.keys(written)).toEqual([
      'version', 'exportedAt', 'developerName', 'developerEmail', 'developerWebsite', 'developerPhone',
      'approvalRequired', 'appendWebsiteToDesc', 'brandVoice', 'geminiRpdLimit', 'apps',
    ]);
    expect(text).toContain('\n  "version": "1.3.0",');
    expect(text).not.toContain('secret-key');
    expect(written.apps).toEqual([{ packageName: 'com.example.notes', appName: 'Notes', draft }]);
  });

  it('warns when API keys go in', async () => {
    const { CollaborationPage } = await start();
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    expect(screen.queryByRole('note')).toBeNull();
    await user.click(screen.getByLabelText('Include API keys & service account path'));
    expect(screen.getByRole('note')).toHaveTextContent(
      'API keys stored in plain text. Service account path is machine-specific — verify after import.',
    );
  });

  it('restores an exported profile on a fresh installation', async () => {
    let { db, useSettingsStore, CollaborationPage } = await start();
    await useSettingsStore.getState().save({
      developerName: 'Solo Dev',
      developerEmail: 'solo@example.test',
      developerWebsite: 'https://solo.test',
      developerPhone: '+1 555',
      brandVoice: 'casual',
    });
    await db.addApp('com.example.notes', 'Notes', false);
    await db.saveDraft('com.example.notes', draft);
    await db.addApp('com.example.timer', 'Timer', true);
    let user = userEvent.setup();
    nextSave = '/out/p.json';
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('button', { name: /Export Profile/ }));
    await screen.findByRole('status');
    cleanup();
    shell.close();

    ({ db, useSettingsStore, CollaborationPage } = await start(tempDatabaseFile().file));
    expect(db.valueOrThrow(await db.getApps())).toEqual([]);
    user = userEvent.setup();
    nextOpen = '/out/p.json';
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('button', { name: /Choose Profile File/ }));
    const result = await screen.findByRole('status');
    expect(result).toHaveTextContent('Developer info updated.');
    expect(result).toHaveTextContent('2 app(s) imported. 1 listing draft(s) restored.');

    expect(useSettingsStore.getState()).toMatchObject({
      developerName: 'Solo Dev',
      developerEmail: 'solo@example.test',
      developerWebsite: 'https://solo.test',
      developerPhone: '+1 555',
      brandVoice: 'casual',
      onboardingComplete: true,
    });
    expect(db.valueOrThrow(await db.getSetting('developerName'))).toBe('Solo Dev');
    const apps = db.valueOrThrow(await db.getApps());
    expect(apps.map((a) => [a.packageName, a.appName, a.isNew, a.hasDraft]).sort()).toEqual([
      ['com.example.notes', 'Notes', 0, 1],
      ['com.example.timer', 'Timer', 0, 0],
    ]);
    expect(db.valueOrThrow(await db.loadDraft('com.example.notes'))).toEqual(draft);
  });

  it('an export that is to carry stored templates it cannot read says why and writes no file; without them it goes on', async () => {
    const { CollaborationPage } = await start();
    localStorage.setItem('kestrava-custom-templates', '{"templates": []}');
    nextSave = '/out/p.json';
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('button', { name: /Export Profile/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Custom templates could not be read: the stored value is an object, not a list',
    );
    expect(files.size).toBe(0);
    await user.click(screen.getByLabelText('Screenshot Studio custom templates'));
    await user.click(screen.getByRole('button', { name: /Export Profile/ }));
    expect(await screen.findByRole('status')).toHaveTextContent('Profile exported successfully.');
    expect(JSON.parse(files.get('/out/p.json')!)).not.toHaveProperty('screenshotTemplates');
    expect(localStorage.getItem('kestrava-custom-templates')).toBe('{"templates": []}');
  });

  it('says so when local storage refuses the imported templates', async () => {
    const { CollaborationPage } = await start();
    const template = { ...sampleTemplate, id: 'custom-9', name: 'Night' };
    files.set(
      '/in.json',
      JSON.stringify({ version: '1.3.0', exportedAt: '2024-05-02T08:30:00.000Z', apps: [], screenshotTemplates: [template] }),
    );
    nextOpen = '/in.json';
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('button', { name: /Choose Profile File/ }));
    const result = await screen.findByRole('status');
    expect(setItem).toHaveBeenCalled();
    expect(result).toHaveTextContent('1 screenshot template(s) could not be saved: The quota has been exceeded.');
    expect(result).not.toHaveTextContent('template(s) imported');
    vi.restoreAllMocks();
    expect(localStorage.getItem('kestrava-custom-templates')).toBeNull();
  });

  it.each([
    ['a damaged file', '{"version": "1.3.0",', /JSON/],
    ['a file without exportedAt', '{"version": "1.3.0", "teamName": "A"}', /^Invalid profile file — missing version or exportedAt\.$/],
  ])('shows why %s is refused and writes nothing', async (_name, text, message) => {
    const { db, CollaborationPage } = await start();
    files.set('/in.json', text);
    nextOpen = '/in.json';
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('button', { name: /Choose Profile File/ }));
    expect((await screen.findByRole('alert')).textContent).toMatch(message);
    expect(db.valueOrThrow(await db.getSetting('onboardingComplete'))).toBeNull();
  });
  it('an import keeps an unreadable stored list under its backup key and says so', async () => {
    const { db, useSettingsStore, CollaborationPage } = await start();
    const text = '{"skills":["Kotlin"]}';
    await db.setSetting('prebuildSkills', text);
    await useSettingsStore.getState().load();
    files.set('/in.json', JSON.stringify({ version: '1.3.0', exportedAt: '2024-05-02T08:30:00.000Z', developer: { name: 'Ana' } }));
    nextOpen = '/in.json';
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('button', { name: /Choose Profile File/ }));
    expect(
      await screen.findByText('Your stored skills could not be read; they were kept under prebuildSkills.unreadable.'),
    ).toBeTruthy();
    expect([db.valueOrThrow(await db.getSetting('prebuildSkills.unreadable')), db.valueOrThrow(await db.getSetting('prebuildSkills'))]).toEqual([text, '[]']);
  });
});

describe('team configs', () => {
  it('exports the team file under the team name and joins it back', async () => {
    const { db, useSettingsStore, CollaborationPage } = await start();
    await useSettingsStore.getState().save({ developerName: 'Acme Apps', geminiApiKey: 'k' });
    await db.addApp('com.acme.one', 'One', false);
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('tab', { name: 'Team' }));
    await user.type(screen.getByPlaceholderText('e.g. Morvaine LLC'), 'Acme');
    await user.click(screen.getByLabelText('Require publish approval before committing'));
    await user.click(screen.getByLabelText('API keys (Gemini, Notion)'));
    expect(screen.getByRole('note')).toHaveTextContent(
      'API keys will be stored in plain text. Only share with trusted team members.',
    );
    nextSave = '/out/acme-config.json';
    await user.click(screen.getByRole('button', { name: /Export Team Config/ }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Team config exported. Includes API keys. Share this file with team members.',
    );
    expect(shell.ipc.callsOf('plugin:dialog|save')[0].args).toMatchObject({
      options: { defaultPath: 'Acme-config.json', filters: [{ name: 'Team Config', extensions: ['json'] }] },
    });
    const written = JSON.parse(files.get('/out/acme-config.json')!) as Record<string, unknown>;
    expect(written).toMatchObject({ version: '1.3.0', teamName: 'Acme', approvalRequired: true, geminiApiKey: 'k' });
    expect(written).not.toHaveProperty('exportedAt');

    nextOpen = '/out/acme-config.json';
    await user.click(screen.getByRole('button', { name: /Load Team Config/ }));
    await waitFor(() =>
      expect(screen.getByRole('status')).toHaveTextContent(
        'Joined team "Acme". Developer info synced. 1 app(s) imported. API keys applied. Publish approval required.',
      ),
    );
    expect(useSettingsStore.getState().approvalRequired).toBe(true);
  });

  it('refuses each template whose colours the canvas cannot draw, whose css is no plain gradient or whose id is a built-in one, naming the field', async () => {
    const { CollaborationPage } = await start();
    const good = { ...sampleTemplate, id: 'custom-good', name: 'Good', subtitleColor: 'white' };
    const bad = refusedTemplateChanges;
    const templates = [good, ...bad.map(([change], i) => ({ ...sampleTemplate, id: `custom-bad-${i}`, ...change }))];
    files.set('/team.json', JSON.stringify({ version: '1.3.0', teamName: 'Acme', apps: [], screenshotTemplates: templates }));
    nextOpen = '/team.json';
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('tab', { name: 'Team' }));
    await user.click(screen.getByRole('button', { name: /Load Team Config/ }));
    const result = await screen.findByRole('status');
    expect(result).toHaveTextContent('1 screenshot template(s) imported.');
    expect(within(result).getAllByRole('listitem').map((li) => li.textContent)).toEqual(
      bad.map(([, note], i) => `Screenshot template ${i + 2} ignored: ${note}.`),
    );
    expect(JSON.parse(localStorage.getItem('kestrava-custom-templates')!)).toEqual([good]);
  });

  it('refuses a profile as a team config', async () => {
    const { CollaborationPage } = await start();
    files.set('/p.json', JSON.stringify({ version: '1.3.0', exportedAt: '2024-01-01T00:00:00.000Z' }));
    nextOpen = '/p.json';
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('tab', { name: 'Team' }));
    await user.click(screen.getByRole('button', { name: /Load Team Config/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid team config — missing version or teamName.');
  });
});

describe('approvals', () => {
  it('lists pending requests with a count and records a review', async () => {
    const { db, CollaborationPage } = await start();
    await db.createApprovalRequest('com.example.notes', 'production', 'local');
    await db.createApprovalRequest('com.example.timer', 'beta', 'alice');
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('tab', { name: 'Approvals' }));
    expect(await screen.findByText('Approval Not Required')).toBeInTheDocument();
    const pendingFilter = screen.getByRole('tab', { name: /Pending/ });
    await waitFor(() => expect(pendingFilter).toHaveTextContent('Pending2'));

    const card = (await screen.findByText('com.example.timer')).closest('li')!;
    expect(within(card).getByText('By: alice')).toBeInTheDocument();
    await user.click(within(card).getByRole('button', { name: 'Review' }));
    await user.type(within(card).getByPlaceholderText('Add a note (optional)...'), 'Looks good');
    await user.click(within(card).getByRole('button', { name: 'Approve' }));

    await waitFor(() => expect(screen.queryByText('com.example.timer')).toBeNull());
    expect(pendingFilter).toHaveTextContent('Pending1');
    const [approved] = db.valueOrThrow(await db.getApprovalRequests('approved'));
    expect(approved).toMatchObject({ packageName: 'com.example.timer', reviewedBy: 'local', reviewNote: 'Looks good' });
    // Reviewing writes no audit entry.
    expect(db.valueOrThrow(await db.getAuditLog())).toEqual([]);

    await user.click(screen.getByRole('tab', { name: 'Approved' }));
    const reviewed = (await screen.findByText('com.example.timer')).closest('li')!;
    expect(within(reviewed).getByText('Looks good')).toBeInTheDocument();
    expect(within(reviewed).queryByRole('button', { name: 'Review' })).toBeNull();

    await user.click(screen.getByRole('tab', { name: 'Rejected' }));
    expect(await screen.findByText('No rejected approval requests')).toBeInTheDocument();
    expect(screen.getByText('Enable approval workflow in Team Sharing to use this feature.')).toBeInTheDocument();
  });

  it('shows request times in local time', async () => {
    const saved = process.env.TZ;
    process.env.TZ = 'Etc/GMT-1'; // one hour ahead of UTC
    try {
      const { db, CollaborationPage } = await start();
      await db.createApprovalRequest('com.example.notes', 'production');
      shell.raw.prepare("UPDATE approval_requests SET requested_at = '2024-03-10 11:45:00'").run();
      const user = userEvent.setup();
      render(<CollaborationPage onBack={() => {}} />);
      await user.click(screen.getByRole('tab', { name: 'Approvals' }));
      const card = (await screen.findByText('com.example.notes')).closest('li')!;
      expect(card.textContent).toMatch(/12:45/);
    } finally {
      if (saved === undefined) delete process.env.TZ;
      else process.env.TZ = saved;
    }
  });
});

describe('audit log', () => {
  it('shows the newest entries as a timeline and clears them after confirmation', async () => {
    const { db, CollaborationPage } = await start();
    await db.addAuditEntry('publish_failed', 'Step 1: Update listing failed', 'com.example.notes');
    await db.addAuditEntry('team_sync', null, null, 'alice');
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('tab', { name: 'Audit Log' }));
    expect(await screen.findByText('2 log entries')).toBeInTheDocument();
    expect(screen.getByText('Publish Failed')).toBeInTheDocument();
    expect(screen.getByText('Step 1: Update listing failed')).toBeInTheDocument();
    expect(screen.getByText('Team Sync')).toBeInTheDocument();
    expect(screen.getByText('by alice')).toBeInTheDocument();
    expect(screen.queryByText('by local')).toBeNull();

    await user.click(screen.getByRole('button', { name: /Clear/ }));
    await user.click(screen.getByRole('button', { name: 'No' }));
    expect(db.valueOrThrow(await db.getAuditLog())).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: /Clear/ }));
    await user.click(screen.getByRole('button', { name: 'Yes' }));
    expect(await screen.findByText('No audit entries yet')).toBeInTheDocument();
    expect(db.valueOrThrow(await db.getAuditLog())).toEqual([]);
  });
});

describe('reads that fail', () => {
  const locked = 'database is locked';

  it.each([
    {
      tab: 'Approvals',
      match: /FROM approval_requests/,
      arrange: async (db: typeof import('../db/index')) => void (await db.createApprovalRequest('com.example.notes', 'beta')),
      line: 'Could not load the approval requests: database is locked',
      claims: ['No pending approval requests', 'No approval requests'],
      shown: 'com.example.notes',
    },
    {
      tab: 'Audit Log',
      match: /FROM audit_log/,
      arrange: (db: typeof import('../db/index')) => db.addAuditEntry('team_sync', 'synced', null),
      line: 'Could not load the audit log: database is locked',
      claims: ['0 log entries', 'No audit entries yet'],
      shown: '1 log entries',
    },
  ])('$tab: says why with Retry, claims no empty list, rejects nothing unhandled; Retry reads it', async ({ tab, match, arrange, line, claims, shown }) => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const { db, CollaborationPage } = await start();
      await arrange(db);
      refuseReads = { match, reason: locked };
      const user = userEvent.setup();
      render(<CollaborationPage onBack={() => {}} />);
      await user.click(screen.getByRole('tab', { name: tab }));
      const alert = (await screen.findByText(line)).closest('[role="alert"]') as HTMLElement;
      for (const claim of claims) expect(screen.queryByText(claim)).toBeNull();
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(unhandled).toEqual([]);
      refuseReads = null;
      await user.click(within(alert).getByRole('button', { name: 'Retry' }));
      expect(await screen.findByText(shown)).toBeInTheDocument();
      expect(screen.queryByText(line)).toBeNull();
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });

  it('offers no review of requests on screen once a later read of them fails', async () => {
    const { db, CollaborationPage } = await start();
    await db.createApprovalRequest('com.example.notes', 'beta');
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('tab', { name: 'Approvals' }));
    expect(await screen.findByRole('button', { name: 'Review' })).toBeInTheDocument();
    refuseReads = { match: /FROM approval_requests/, reason: locked };
    await user.click(screen.getByRole('tab', { name: /Approved/ }));
    expect(await screen.findByText('Could not load the approval requests: database is locked')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Review' })).toBeNull();
  });

  it.each([
    { name: 'the saved apps refused', arrange: () => (refuseReads = { match: /FROM apps/, reason: locked }), says: 'Could not load the saved apps: database is locked. Nothing was exported.' },
    {
      name: 'a cut-off draft',
      arrange: () => shell.raw.prepare("UPDATE drafts SET data = '{\"appName\":\"Cut' WHERE package_name = 'com.acme.two'").run(),
      says: 'Could not load the stored draft for Two: the stored text is not valid JSON; it was kept as kept row 1. Nothing was exported.',
    },
    { name: 'the saved reports refused', arrange: () => (refuseReads = { match: /FROM prebuild_reports/, reason: locked }), says: 'Could not load the saved reports: database is locked. Nothing was exported.' },
  ])('a team export with $name writes no partial file and says why', async ({ arrange, says }) => {
    const { db, CollaborationPage } = await start();
    await db.addApp('com.acme.one', 'One', false);
    await db.addApp('com.acme.two', 'Two', false);
    await db.saveDraft('com.acme.two', draft);
    await db.savePrebuildReport('T', 'D', '', 'market', { verdict: 'Go' });
    arrange();
    const user = userEvent.setup();
    render(<CollaborationPage onBack={() => {}} />);
    await user.click(screen.getByRole('tab', { name: 'Team' }));
    await user.type(screen.getByPlaceholderText('e.g. Morvaine LLC'), 'Acme');
    nextSave = '/out/acme-config.json';
    await user.click(screen.getByRole('button', { name: /Export Team Config/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent(says);
    expect(files.size).toBe(0);
    expect(shell.ipc.callsOf('plugin:dialog|save')).toEqual([]);
  });
});
