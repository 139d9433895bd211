import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../../tests/fakes/gemini';
import type { InvokeArgs } from '../shell/invoke';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';
import { readTextFileAnswer, sampleTeamConfig as team } from './testFixtures';

// Onboarding against a real SQLite file and the Gemini fake; the core's commands and the shell's
// dialogs and files are answered here the way the core and the facilities answer them.
let shell: SqliteShell;
let gemini: GeminiFake;
let files: Map<string, string>;
let nextOpen: string | null;
let corePath: string | null;
let authAnswer: () => unknown;
let coreCannotSee: Set<string>;

const keyFile = JSON.stringify({
  type: 'service_account',
  client_email: 'publisher@proj-1.iam.gserviceaccount.com',
  project_id: 'proj-1',
  private_key: '-----BEGIN PRIVATE KEY-----\nnot-a-key\n-----END PRIVATE KEY-----\n',
});

function answer(cmd: string, args: InvokeArgs): unknown {
  switch (cmd) {
    case 'plugin:dialog|open':
      return nextOpen;
    case 'plugin:fs|read_text_file':
      return readTextFileAnswer(files, args);
    case 'set_service_account_path':
      if (!files.has(String(args.path)) || coreCannotSee.has(String(args.path))) throw 'File does not exist';
      corePath = String(args.path);
      return null;
    case 'read_service_account_info': {
      if (corePath === null) throw 'Service account path not set';
      const key = JSON.parse(files.get(corePath)!) as Record<string, unknown>;
      return { clientEmail: key.client_email ?? '', projectId: key.project_id ?? '' };
    }
    case 'test_google_auth':
      return authAnswer();
    case 'notion_test_connection':
      return args.token === 'secret_ok' && args.pageId === 'page-1';
    default:
      throw `Command ${cmd} not found`;
  }
}

beforeAll(async () => {
  gemini = await startGeminiFake();
});
afterAll(() => gemini.close());

beforeEach(() => {
  files = new Map([['/keys/play.json', keyFile]]);
  nextOpen = null;
  corePath = null;
  authAnswer = () => true;
  coreCannotSee = new Set();
  localStorage.clear();
  gemini.reset();
  window.__KESTRAVA_GEMINI_BASE__ = gemini.base;
});

afterEach(() => {
  cleanup();
  shell.close();
});

async function start() {
  shell = installSqliteShell({ otherCommands: answer });
  vi.resetModules();
  const db = await import('../db/index');
  const { useSettingsStore } = await import('../stores/settingsStore');
  await useSettingsStore.getState().load();
  const { OnboardingPage } = await import('./OnboardingPage');
  const onComplete = vi.fn();
  const onSkip = vi.fn();
  render(<OnboardingPage onComplete={onComplete} onSkip={onSkip} />);
  return { db, useSettingsStore, onComplete, onSkip, user: userEvent.setup() };
}

const click = (user: ReturnType<typeof userEvent.setup>, name: string | RegExp) =>
  user.click(screen.getByRole('button', { name }));

describe('the five-step setup', () => {
  it('continues through every step with nothing entered and saves empty texts', async () => {
    const { db, useSettingsStore, user, onComplete } = await start();
    await click(user, /Full Setup/);
    for (const title of ['Google Play Service Account', 'Enable the Google Play Developer API', 'Gemini AI Key']) {
      expect(screen.getByRole('heading', { name: title })).toBeInTheDocument();
      await click(user, 'Continue');
    }
    expect(screen.getByRole('heading', { name: /Notion Integration/ })).toBeInTheDocument();
    await click(user, 'Continue');
    await click(user, 'Finish Setup');

    expect(await screen.findByText("You're All Set!")).toBeInTheDocument();
    expect(document.querySelectorAll('[data-done="false"]')).toHaveLength(4);
    expect(useSettingsStore.getState().onboardingComplete).toBe(true);
    for (const key of ['googlePlayServiceAccountPath', 'geminiApiKey', 'developerName', 'developerEmail']) {
      expect(db.valueOrThrow(await db.getSetting(key))).toBe('');
    }
    expect(db.valueOrThrow(await db.getSetting('onboardingComplete'))).toBe('true');
    // The done screen stays until the user continues.
    expect(onComplete).not.toHaveBeenCalled();
    await click(user, 'Open Dashboard');
    expect(onComplete).toHaveBeenCalledOnce();
  });

  it('tests every connection and stores the trimmed entries', async () => {
    gemini.acceptKeys(['AIzaGood']);
    const { db, user } = await start();
    await click(user, /Full Setup/);

    nextOpen = '/keys/play.json';
    await click(user, /Choose JSON File/);
    expect(await screen.findByText('Email: publisher@proj-1.iam.gserviceaccount.com')).toBeInTheDocument();
    expect(screen.getByText('Project: proj-1')).toBeInTheDocument();
    await click(user, 'Test Connection');
    expect(await screen.findByText('Connected successfully!')).toBeInTheDocument();
    authAnswer = () => false;
    await click(user, 'Test Connection');
    expect(
      await screen.findByText(
        'Authentication succeeded but no apps were accessible. Check your service account permissions.',
      ),
    ).toBeInTheDocument();
    await click(user, 'Continue');

    expect(screen.getByText(/publisher@proj-1\.iam\.gserviceaccount\.com/)).toBeInTheDocument();
    await user.click(screen.getByLabelText("I've enabled the API and invited my service account"));
    await click(user, 'Continue');

    expect(screen.getByText(/You can skip this for now/)).toBeInTheDocument();
    await user.type(screen.getByLabelText('Gemini API Key'), 'wrong');
    await click(user, 'Test Key');
    expect(await screen.findByText('Key was not accepted. Double-check it at aistudio.google.com.')).toBeInTheDocument();
    await user.clear(screen.getByLabelText('Gemini API Key'));
    await user.type(screen.getByLabelText('Gemini API Key'), '  AIzaGood ');
    expect(screen.queryByText(/Key was not accepted/)).toBeNull();
    await click(user, 'Test Key');
    expect(await screen.findByText('Gemini key is valid!')).toBeInTheDocument();
    expect(gemini.requests.at(-1)?.headers['x-goog-api-key']).toBe('AIzaGood');
    await click(user, 'Continue');

    await user.type(screen.getByLabelText('Integration Token'), 'secret_ok');
    await user.type(screen.getByLabelText('Page ID'), 'wrong');
    await click(user, 'Test Connection');
    expect(await screen.findByText('Could not connect. Check your integration token and page ID.')).toBeInTheDocument();
    await user.clear(screen.getByLabelText('Page ID'));
    await user.type(screen.getByLabelText('Page ID'), ' page-1 ');
    await click(user, 'Test Connection');
    expect(await screen.findByText('Notion connected!')).toBeInTheDocument();
    await click(user, 'Continue');

    await user.type(screen.getByLabelText('Developer / Company Name'), ' Morvaine LLC ');
    await user.type(screen.getByLabelText(/Contact Email/), 'dev@morvaine.test ');
    await click(user, 'Finish Setup');
    expect(await screen.findByText("You're All Set!")).toBeInTheDocument();
    expect(document.querySelectorAll('[data-done="true"]')).toHaveLength(4);

    expect(db.valueOrThrow(await db.getSetting('googlePlayServiceAccountPath'))).toBe('/keys/play.json');
    expect(db.valueOrThrow(await db.getSetting('geminiApiKey'))).toBe('AIzaGood');
    expect(db.valueOrThrow(await db.getSetting('notionPageId'))).toBe('page-1');
    expect(db.valueOrThrow(await db.getSetting('developerName'))).toBe('Morvaine LLC');
    expect(db.valueOrThrow(await db.getSetting('developerEmail'))).toBe('dev@morvaine.test');
    // The whole walk-through types a few hundred keystrokes; give it room on a busy machine.
  });

  it('describes a key file the core refuses from the file itself, and fails its test', async () => {
    const { user } = await start();
    await click(user, /Full Setup/);
    nextOpen = '/keys/play.json';
    await click(user, /Choose JSON File/);
    expect(await screen.findByText('Project: proj-1')).toBeInTheDocument();

    // The core still holds play.json and refuses the new file; its answer would describe the
    // old one. The page reads the chosen file instead and never tests the old one.
    files.set('/keys/local.json', keyFile.replaceAll('proj-1', 'proj-3'));
    coreCannotSee.add('/keys/local.json');
    nextOpen = '/keys/local.json';
    await click(user, /Choose JSON File/);
    expect(await screen.findByText('Project: proj-3')).toBeInTheDocument();
    await click(user, 'Test Connection');
    expect(await screen.findByText(/File does not exist/)).toBeInTheDocument();
    expect(shell.ipc.callsOf('test_google_auth')).toHaveLength(0);
  });

  it('goes back a screen at a time and skips from every step', async () => {
    const { user, onSkip, useSettingsStore } = await start();
    await click(user, /Full Setup/);
    await click(user, 'Continue');
    await click(user, /Previous/);
    expect(screen.getByRole('heading', { name: 'Google Play Service Account' })).toBeInTheDocument();
    await click(user, /Back/);
    expect(screen.getByText('Welcome to Kestrava')).toBeInTheDocument();
    await click(user, /Full Setup/);
    await user.click(screen.getAllByRole('button', { name: 'Skip Setup' })[0]);
    expect(onSkip).toHaveBeenCalledOnce();
    expect(useSettingsStore.getState().onboardingComplete).toBe(false);
  });
});

describe('joining a team', () => {
  it('imports a team config and waits on its result', async () => {
    const { db, user, onComplete, useSettingsStore } = await start();
    files.set('/team.json', JSON.stringify(team));
    await click(user, /Join a Team/);
    nextOpen = '/team.json';
    await click(user, /Choose Config File/);
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Joined team "Acme". Developer info synced. 1 app(s) imported. Publish approval required.',
    );
    expect(shell.ipc.callsOf('plugin:dialog|open')[0].args).toMatchObject({
      options: { multiple: false, filters: [{ name: 'Kestrava Config', extensions: ['json'] }] },
    });
    expect(useSettingsStore.getState()).toMatchObject({ onboardingComplete: true, approvalRequired: true });
    // The join takes no brand voice; that belongs to the Collaboration import.
    expect(useSettingsStore.getState().brandVoice).toBe('professional');
    expect((db.valueOrThrow(await db.getApps())).map((a) => a.packageName)).toEqual(['com.example.notes']);
    expect(onComplete).not.toHaveBeenCalled();
    await click(user, 'Go to Dashboard');
    expect(onComplete).toHaveBeenCalledOnce();
  });

  it.each([
    ['neither kind', JSON.stringify({ version: '1.3.0' }),
      'Invalid file — not a team config or settings profile. Expected a JSON file exported from Kestrava.'],
    ['no version', JSON.stringify({ ...team, version: undefined }), 'Invalid config file — missing version field.'],
  ])('refuses a file of %s with its text', async (_name, text, message) => {
    const { db, user } = await start();
    files.set('/bad.json', text);
    await click(user, /Join a Team/);
    nextOpen = '/bad.json';
    await click(user, /Choose Config File/);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.queryByRole('button', { name: 'Go to Dashboard' })).toBeNull();
    expect(db.valueOrThrow(await db.getSetting('onboardingComplete'))).toBeNull();
  });

  it('ends quietly when no file is chosen', async () => {
    const { user } = await start();
    await click(user, /Join a Team/);
    await click(user, /Choose Config File/);
    await waitFor(() => expect(screen.getByRole('button', { name: /Choose Config File/ })).toBeEnabled());
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
