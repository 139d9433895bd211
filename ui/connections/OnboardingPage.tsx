import {
  ArrowLeft,
  Check,
  CheckCircle2,
  ExternalLink,
  FileJson,
  Rocket,
  SkipForward,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { setServiceAccountPath, testGoogleAuth } from '../api/index';
import { openExternalUrl } from '../api/utils';
import { AppLogo } from '../components/AppLogo';
import { KeptSettingsNotice } from '../components/KeptSettingsNotice';
import { userErrorMessage } from '../errors/index';
import { open } from '../shell/dialog';
import { readTextFile } from '../shell/fs';
import { useSettingsStore } from '../stores/settingsStore';
import { importConfigFile } from './configImport';
import { parseConfigText } from './configValidation';
import { aiStudioHost, externalLinks } from './externalLinks';
import { TextField } from './FormBits';
import { testGeminiKey } from '../ai/gemini';
import { importOptions, importTargets } from './importTargets';
import { chooseKeyFile, pushKeyFile, pushSavedKeyFilePath } from './keyFile';
import { testNotionConnection } from './notion';
import { ResultBox, StepStatusIcon, type ResultMessage } from './StatusBits';
import { failedTest, idleTest, passedTest, testingTest, type TestState } from './testState';
import { useKeyFileInfo } from './useKeyFileInfo';

export const onboardingSteps = [
  'Service Account',
  'Enable API',
  'Gemini AI',
  'Notion (Optional)',
  'Developer Info',
] as const;

type Screen = 'welcome' | 'join' | 'done' | 0 | 1 | 2 | 3 | 4;

export interface OnboardingPageProps {
  onComplete: () => void;
  onSkip: () => void;
}

const primaryButton =
  'inline-flex items-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold ' +
  'text-kst-bg hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50';
const secondaryButton =
  'inline-flex items-center gap-2 rounded-lg border border-kst-border px-4 py-2 text-sm ' +
  'text-kst-text-muted hover:text-kst-text disabled:cursor-not-allowed disabled:opacity-50';

function StepDots({ current }: { current: number }) {
  return (
    <div className="flex items-center gap-1.5" aria-label={`Step ${current + 1} of ${onboardingSteps.length}`}>
      {onboardingSteps.map((name, i) => (
        <span
          key={name}
          data-step-dot={i < current ? 'done' : i === current ? 'current' : 'todo'}
          className={`h-1.5 rounded-full ${
            i === current ? 'w-6 bg-kst-primary' : i < current ? 'w-3 bg-kst-primary' : 'w-3 bg-kst-border'
          }`}
        />
      ))}
    </div>
  );
}

function ExternalButton({ url, children }: { url: string; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={() => void openExternalUrl(url)}
      className="inline-flex items-center gap-1 text-sm text-kst-primary hover:underline"
    >
      {children}
      <ExternalLink size={12} />
    </button>
  );
}

/** Runs one connection test: passed when `check` answers true, `notAccepted` when false. */
async function runTest(
  setState: (state: TestState) => void,
  check: () => Promise<boolean>,
  notAccepted: string,
): Promise<void> {
  setState(testingTest);
  try {
    setState((await check()) ? passedTest : failedTest(notAccepted));
  } catch (error) {
    setState(failedTest(userErrorMessage(error)));
  }
}

/** The test button with its status icon, and the outcome line below once the test is done. */
function TestControl({
  label,
  state,
  passText,
  onTest,
}: {
  label: string;
  state: TestState;
  passText: string;
  onTest: () => Promise<void>;
}) {
  return (
    <>
      <div className="flex items-center gap-2">
        <button
          type="button"
          onClick={() => void onTest()}
          disabled={state.status === 'testing'}
          className={secondaryButton}
        >
          {label}
        </button>
        <StepStatusIcon status={state.status} />
      </div>
      {state.status === 'pass' && <p className="text-sm text-green-400">{passText}</p>}
      {state.status === 'fail' && <p className="text-sm text-red-400">{state.error}</p>}
    </>
  );
}

function ChoiceCard({
  icon: Icon,
  title,
  line,
  onClick,
}: {
  icon: LucideIcon;
  title: string;
  line: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full items-start gap-4 rounded-xl border border-kst-border bg-kst-surface p-4 text-left hover:border-kst-primary"
    >
      <Icon size={22} className="mt-0.5 shrink-0 text-kst-primary" />
      <span>
        <span className="block font-semibold text-kst-text">{title}</span>
        <span className="block text-sm text-kst-text-muted">{line}</span>
      </span>
    </button>
  );
}

export function OnboardingPage({ onComplete, onSkip }: OnboardingPageProps) {
  const save = useSettingsStore((s) => s.save);
  // Every field starts empty, also when onboarding runs again over existing settings.
  const [screen, setScreen] = useState<Screen>('welcome');
  const [keyPath, setKeyPath] = useState('');
  const { keyInfo, describeKeyFile } = useKeyFileInfo();
  const [apiConfirmed, setApiConfirmed] = useState(false);
  const [geminiKey, setGeminiKey] = useState('');
  const [notionToken, setNotionToken] = useState('');
  const [notionPageId, setNotionPageId] = useState('');
  const [developerName, setDeveloperName] = useState('');
  const [developerEmail, setDeveloperEmail] = useState('');
  const [developerWebsite, setDeveloperWebsite] = useState('');
  const [developerPhone, setDeveloperPhone] = useState('');
  const [googleTest, setGoogleTest] = useState<TestState>(idleTest);
  const [geminiTest, setGeminiTest] = useState<TestState>(idleTest);
  const [notionTest, setNotionTest] = useState<TestState>(idleTest);
  const [importResult, setImportResult] = useState<ResultMessage | null>(null);
  const [importing, setImporting] = useState(false);

  async function chooseFile() {
    const path = await chooseKeyFile();
    if (path === null) return;
    setKeyPath(path);
    setGoogleTest(idleTest);
    await describeKeyFile(path, pushKeyFile);
  }

  const testGoogle = () =>
    runTest(
      setGoogleTest,
      async () => {
        // A refused push fails the test: the core would otherwise test the previous file.
        await setServiceAccountPath(keyPath);
        return testGoogleAuth();
      },
      'Authentication succeeded but no apps were accessible. Check your service account permissions.',
    );

  const testGemini = () =>
    runTest(
      setGeminiTest,
      () => testGeminiKey(geminiKey.trim()),
      `Key was not accepted. Double-check it at ${aiStudioHost}.`,
    );

  const testNotion = () =>
    runTest(
      setNotionTest,
      () => testNotionConnection(notionToken.trim(), notionPageId.trim()),
      'Could not connect. Check your integration token and page ID.',
    );

  async function finish() {
    // A failing save is left to the global handler; the done screen then does not appear.
    await save({
      googlePlayServiceAccountPath: keyPath,
      geminiApiKey: geminiKey.trim(),
      notionToken: notionToken.trim(),
      notionPageId: notionPageId.trim(),
      developerName: developerName.trim(),
      developerEmail: developerEmail.trim(),
      developerWebsite: developerWebsite.trim(),
      developerPhone: developerPhone.trim(),
      onboardingComplete: true,
    });
    pushSavedKeyFilePath(keyPath);
    setScreen('done');
  }

  async function joinTeam() {
    setImportResult(null);
    setImporting(true);
    try {
      const path = await open({
        multiple: false,
        filters: [{ name: 'Kestrava Config', extensions: ['json'] }],
      });
      if (typeof path !== 'string') return;
      const value = parseConfigText(await readTextFile(path));
      const outcome = await importConfigFile(value, 'join', importTargets, importOptions);
      setImportResult({ success: true, message: outcome.message, notes: outcome.notes });
    } catch (error) {
      setImportResult({ success: false, message: userErrorMessage(error) });
    } finally {
      setImporting(false);
    }
  }

  const frame = (children: ReactNode) => (
    <div className="flex min-h-screen items-center justify-center overflow-y-auto bg-kst-bg p-8 text-kst-text">
      <div className="w-full max-w-xl">{children}</div>
    </div>
  );

  if (screen === 'welcome') {
    return frame(
      <div className="space-y-6 text-center">
        <div className="flex justify-center">
          <AppLogo size={96} />
        </div>
        <div>
          <h1 className="text-3xl font-bold">Welcome to Kestrava</h1>
          <p className="mt-2 text-kst-text-muted">
            Your AI-powered Google Play Store publishing platform. Let&apos;s get you set up.
          </p>
        </div>
        <div className="space-y-3">
          <ChoiceCard
            icon={Rocket}
            title="Full Setup"
            line="Connect Google Play, Gemini AI, and more. Takes ~5 minutes."
            onClick={() => setScreen(0)}
          />
          <ChoiceCard
            icon={Users}
            title="Join a Team"
            line="Import a team config or settings profile to sync your setup instantly."
            onClick={() => setScreen('join')}
          />
          <ChoiceCard
            icon={SkipForward}
            title="Skip for Now"
            line="Jump straight to the dashboard. You'll be prompted again next launch."
            onClick={onSkip}
          />
        </div>
        <p className="text-xs text-kst-text-dim">You can always change settings later from the Settings page.</p>
      </div>,
    );
  }

  if (screen === 'join') {
    return frame(
      <div className="space-y-5">
        <button type="button" onClick={() => setScreen('welcome')} className={secondaryButton}>
          <ArrowLeft size={14} /> Back
        </button>
        <h1 className="text-2xl font-bold">Join a Team</h1>
        <p className="text-sm text-kst-text-muted">
          Import a <strong>team config</strong> or <strong>settings profile</strong> JSON file from your team
          lead. This will sync developer info, app list, and team settings.
        </p>
        <ul className="space-y-1 text-sm text-kst-text-muted">
          <li>
            <strong className="text-kst-text">Team Config</strong> — syncs developer info, app list, and
            approval settings
          </li>
          <li>
            <strong className="text-kst-text">Settings Profile</strong> — syncs developer info and optionally
            API keys
          </li>
        </ul>
        <button type="button" onClick={() => void joinTeam()} disabled={importing} className={primaryButton}>
          <FileJson size={16} /> {importing ? 'Importing...' : 'Choose Config File'}
        </button>
        {importResult && <ResultBox result={importResult} />}
        <KeptSettingsNotice />
        {importResult?.success && (
          <button type="button" onClick={onComplete} className={primaryButton}>
            Go to Dashboard
          </button>
        )}
        <div className="rounded-lg border border-kst-border bg-kst-surface p-4 text-sm text-kst-text-muted">
          <p className="mb-2 font-semibold text-kst-text">What you&apos;ll still need</p>
          <ul className="list-disc space-y-1 pl-5">
            <li>Your own Google Play Service Account JSON file (set in Settings)</li>
            <li>Your own Gemini API key for AI features (set in Settings)</li>
            <li>A Notion integration token if your team uses Notion publishing</li>
          </ul>
        </div>
      </div>,
    );
  }

  if (screen === 'done') {
    const summary: Array<[string, boolean]> = [
      ['Google Play Service Account', keyPath !== ''],
      ['Gemini AI Key', geminiKey.trim() !== ''],
      ['Notion Integration', notionToken.trim() !== ''],
      ['Developer Info', developerName.trim() !== '' && developerEmail.trim() !== ''],
    ];
    return frame(
      <div className="space-y-6 text-center">
        <div className="flex justify-center">
          <CheckCircle2 size={72} className="text-kst-primary" />
        </div>
        <div>
          <h1 className="text-3xl font-bold">You&apos;re All Set!</h1>
          <p className="mt-2 text-kst-text-muted">
            Kestrava is configured and ready to go. Add your first app from the dashboard to start publishing.
          </p>
        </div>
        <KeptSettingsNotice />
        <div className="rounded-xl border border-kst-border bg-kst-surface p-4 text-left">
          <p className="mb-3 text-sm font-semibold">Setup Summary</p>
          <ul className="space-y-2 text-sm">
            {summary.map(([label, done]) => (
              <li key={label} className="flex items-center gap-2" data-done={done}>
                {done ? (
                  <Check size={16} className="text-green-400" aria-label="done" />
                ) : (
                  <span className="inline-block h-4 w-4 text-center text-kst-text-dim" aria-label="not set">
                    –
                  </span>
                )}
                <span className={done ? 'text-kst-text' : 'text-kst-text-dim'}>{label}</span>
              </li>
            ))}
          </ul>
        </div>
        <button type="button" onClick={onComplete} className={primaryButton}>
          Open Dashboard
        </button>
        <p className="text-xs text-kst-text-dim">You can change any of these settings later from the Settings page.</p>
      </div>,
    );
  }

  const step = screen;
  let body: ReactNode;
  switch (step) {
    case 0:
      body = (
        <>
          <StepHeading
            title="Google Play Service Account"
            text="This JSON file lets Kestrava publish to Google Play on your behalf. You can create one in the Google Cloud Console."
          />
          <button type="button" onClick={() => void chooseFile()} className={secondaryButton}>
            <FileJson size={16} /> Choose JSON File
          </button>
          {keyPath && (
            <div className="space-y-3 rounded-lg border border-kst-border bg-kst-surface p-3">
              <p className="truncate font-mono text-xs text-kst-text" title={keyPath}>
                {keyPath}
              </p>
              {keyInfo.clientEmail && <p className="text-xs text-kst-text-muted">Email: {keyInfo.clientEmail}</p>}
              {keyInfo.projectId && <p className="text-xs text-kst-text-muted">Project: {keyInfo.projectId}</p>}
              <TestControl label="Test Connection" state={googleTest} passText="Connected successfully!" onTest={testGoogle} />
            </div>
          )}
          <ExternalButton url={externalLinks.cloudServiceAccounts}>
            Create a service account in Google Cloud Console
          </ExternalButton>
        </>
      );
      break;
    case 1:
      body = (
        <>
          <StepHeading
            title="Enable the Google Play Developer API"
            text="Make sure the Google Play Android Developer API is enabled for your project, and that your service account has been invited to the Play Console with the right permissions."
          />
          <ol className="list-decimal space-y-2 pl-5 text-sm text-kst-text-muted">
            <li>
              Go to the{' '}
              <ExternalButton url={externalLinks.playApiLibrary}>Google Play Developer API page</ExternalButton> and
              click Enable
            </li>
            <li>
              In <ExternalButton url={externalLinks.playConsole}>Play Console</ExternalButton> go to Users and
              Permissions → Invite New Users
            </li>
            <li>
              Enter the service account email
              {keyInfo.clientEmail && ` (${keyInfo.clientEmail})`} and grant Admin or Release Manager access
            </li>
            <li>Wait a few minutes for permissions to propagate, then confirm below</li>
          </ol>
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={apiConfirmed}
              onChange={(e) => setApiConfirmed(e.target.checked)}
              className="accent-kst-primary"
            />
            I&apos;ve enabled the API and invited my service account
          </label>
        </>
      );
      break;
    case 2:
      body = (
        <>
          <StepHeading
            title="Gemini AI Key"
            text="Kestrava uses Google's Gemini 2.5 Flash for AI-powered descriptions, analytics, and growth strategies. Get a free API key from Google AI Studio."
          />
          <TextField
            label="Gemini API Key"
            type="password"
            value={geminiKey}
            placeholder="AIza..."
            onChange={(value) => {
              setGeminiKey(value);
              setGeminiTest(idleTest);
            }}
          />
          {geminiKey !== '' && (
            <div className="space-y-2">
              <TestControl label="Test Key" state={geminiTest} passText="Gemini key is valid!" onTest={testGemini} />
            </div>
          )}
          <ExternalButton url={externalLinks.aiStudioApiKeys}>Get a free API key from Google AI Studio</ExternalButton>
          {geminiKey === '' && (
            <p className="text-xs text-kst-text-dim">
              You can skip this for now — AI features won&apos;t work until a key is set in Settings.
            </p>
          )}
        </>
      );
      break;
    case 3:
      body = (
        <>
          <StepHeading
            title={
              <>
                Notion Integration <span className="text-sm font-normal text-kst-text-dim">(Optional)</span>
              </>
            }
            text="Connect Notion to auto-publish privacy policies. If you don't use Notion, just skip this step."
          />
          <TextField
            label="Integration Token"
            type="password"
            value={notionToken}
            placeholder="secret_..."
            onChange={(value) => {
              setNotionToken(value);
              setNotionTest(idleTest);
            }}
          />
          <TextField
            label="Page ID"
            type="text"
            value={notionPageId}
            placeholder="abc123..."
            onChange={(value) => {
              setNotionPageId(value);
              setNotionTest(idleTest);
            }}
          />
          {notionToken !== '' && notionPageId !== '' && (
            <div className="space-y-2">
              <TestControl label="Test Connection" state={notionTest} passText="Notion connected!" onTest={testNotion} />
            </div>
          )}
          <ExternalButton url={externalLinks.notionIntegrations}>Create a Notion integration</ExternalButton>
        </>
      );
      break;
    default:
      body = (
        <>
          <StepHeading
            title="Developer Information"
            text="This info is used in your Play Store listings. It must match your Google Play Developer account."
          />
          <TextField
            label="Developer / Company Name"
            type="text"
            value={developerName}
            placeholder="e.g. Morvaine LLC"
            onChange={setDeveloperName}
          />
          <TextField
            label={
              <>
                Contact Email <span className="text-red-400">*</span>
              </>
            }
            type="email"
            value={developerEmail}
            placeholder="you@example.com"
            onChange={setDeveloperEmail}
          />
          <TextField
            label="Website"
            type="text"
            value={developerWebsite}
            placeholder="https://example.com"
            onChange={setDeveloperWebsite}
          />
          <TextField
            label="Phone"
            type="tel"
            value={developerPhone}
            placeholder="+1 555-555-5555"
            onChange={setDeveloperPhone}
          />
        </>
      );
  }

  const back = () => setScreen(step === 0 ? 'welcome' : ((step - 1) as Screen));
  const next = () => (step === 4 ? void finish() : setScreen((step + 1) as Screen));

  return (
    <div className="flex min-h-screen flex-col bg-kst-bg text-kst-text">
      <header className="flex items-center gap-3 border-b border-kst-border px-6 py-3">
        <AppLogo size={24} />
        <span className="text-sm font-semibold">
          Setup <span className="text-kst-text-dim">—</span> {onboardingSteps[step]}
        </span>
        <div className="ml-auto flex items-center gap-4">
          <StepDots current={step} />
          <button type="button" onClick={onSkip} className="text-xs text-kst-text-muted hover:text-kst-text">
            Skip Setup
          </button>
        </div>
      </header>
      <main className="flex flex-1 justify-center overflow-y-auto p-8">
        <div className="w-full max-w-xl space-y-5">{body}</div>
      </main>
      <footer className="flex items-center gap-3 border-t border-kst-border px-6 py-3">
        <button type="button" onClick={back} className={secondaryButton}>
          <ArrowLeft size={14} /> {step === 0 ? 'Back' : 'Previous'}
        </button>
        <button type="button" onClick={onSkip} className="ml-auto text-xs text-kst-text-muted hover:text-kst-text">
          Skip Setup
        </button>
        <button type="button" onClick={next} className={primaryButton}>
          {step === 4 ? 'Finish Setup' : 'Continue'}
        </button>
      </footer>
    </div>
  );
}

function StepHeading({ title, text }: { title: ReactNode; text: string }) {
  return (
    <div>
      <h2 className="text-xl font-bold">{title}</h2>
      <p className="mt-1 text-sm text-kst-text-muted">{text}</p>
    </div>
  );
}
