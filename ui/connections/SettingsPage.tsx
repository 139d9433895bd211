import { formatWhole } from '../api/figures';
import { Check, FileText, Loader2, Mic, Shield } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { setServiceAccountPath, testGoogleAuth } from '../api/index';
import { openExternalUrl } from '../api/utils';
import { addAuditEntry } from '../db/index';
import { classifyError, errorText } from '../errors/index';
import { KeptSettingsNotice } from '../components/KeptSettingsNotice';
import { useSettingsStore } from '../stores/settingsStore';
import { externalLinks } from './externalLinks';
import { Field, inputClass, TextField } from './FormBits';
import { chooseKeyFile, keyFileInfo, pushKeyFile, pushSavedKeyFilePath } from './keyFile';
import {
  brandVoiceChoices,
  dailyLimitFromInput,
  emptySettingsForm,
  settingsFormFrom,
  type SettingsForm,
} from './settingsForm';
import { StepStatusIcon } from './StatusBits';
import { failedTest, idleTest, passedTest, testingTest, type TestState } from './testState';
import { useKeyFileInfo } from './useKeyFileInfo';

const secondaryButton =
  'inline-flex items-center gap-2 rounded-lg border border-kst-border px-3 py-2 text-sm ' +
  'text-kst-text-muted hover:text-kst-text disabled:cursor-not-allowed disabled:opacity-50';

function Section({ title, icon, children }: { title: string; icon?: ReactNode; children: ReactNode }) {
  return (
    <section className="space-y-3 border-t border-kst-border pt-6">
      <h2 className="flex items-center gap-2 text-base font-semibold">
        {icon}
        {title}
      </h2>
      {children}
    </section>
  );
}

// The developer fields: the form key, the field's accessible name and its placeholder.
const developerFields = [
  ['developerName', 'Developer name', 'Name'],
  ['developerEmail', 'Developer email', 'Email'],
  ['developerWebsite', 'Developer website', 'Website'],
  ['developerPhone', 'Developer phone', 'Phone'],
] as const;

export function SettingsPage() {
  const store = useSettingsStore();
  const [form, setForm] = useState<SettingsForm>(emptySettingsForm);
  // What the limit field shows while typing; the form always holds the limit the rule gives.
  const [limitText, setLimitText] = useState(formatWhole(emptySettingsForm.geminiRpdLimit));
  const { keyInfo, describeKeyFile } = useKeyFileInfo();
  const [test, setTest] = useState<TestState>(idleTest);
  const [saving, setSaving] = useState(false);
  const [saveFailure, setSaveFailure] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // The form is a copy of the store, taken once the store has loaded (every mount after that).
  useEffect(() => {
    if (!store.loaded) return;
    const copy = settingsFormFrom(useSettingsStore.getState());
    setForm(copy);
    setLimitText(formatWhole(copy.geminiRpdLimit));
    void describeKeyFile(copy.googlePlayServiceAccountPath, keyFileInfo);
  }, [store.loaded, describeKeyFile]);

  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const update = (partial: Partial<SettingsForm>) => setForm((f) => ({ ...f, ...partial }));

  async function chooseFile() {
    const path = await chooseKeyFile();
    if (path === null) return;
    update({ googlePlayServiceAccountPath: path });
    setTest(idleTest);
    await describeKeyFile(path, pushKeyFile);
  }

  async function testConnection() {
    setTest(testingTest);
    try {
      // A refused push fails the test: the core would otherwise test the previous file.
      await setServiceAccountPath(form.googlePlayServiceAccountPath);
      setTest((await testGoogleAuth()) ? passedTest : failedTest(''));
    } catch (error) {
      // The box classifies the failure itself; classifying the already formatted user line
      // again would lose its title and action.
      setTest(failedTest(errorText(error)));
    }
  }

  async function saveSettings() {
    setSaving(true);
    setSaveFailure(null);
    try {
      await store.save({ ...form });
    } catch (error) {
      // A refused write says so here; the form keeps what was typed, to be saved again.
      console.warn('[Kestrava] Could not save the settings:', error);
      setSaveFailure(`Could not save the settings: ${errorText(error) || 'unknown error'}`);
      return;
    } finally {
      setSaving(false);
    }
    pushSavedKeyFilePath(form.googlePlayServiceAccountPath);
    setSaved(true);
    addAuditEntry('settings_changed', 'Developer info and API keys updated').catch((error: unknown) =>
      console.warn('[Kestrava] Audit entry not written:', error),
    );
    clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setSaved(false), 2000);
  }

  async function rerunOnboarding() {
    await store.save({ onboardingComplete: false });
    window.location.reload();
  }

  const failure = test.status === 'fail' ? classifyError(test.error || 'Connection failed') : null;
  const website = form.developerWebsite.trim();

  return (
    <div className="mx-auto max-w-2xl space-y-6 p-8 text-kst-text">
      <h1 className="text-2xl font-bold">Settings</h1>

      <Section title="Google Play Service Account" icon={<Shield size={18} className="text-kst-primary" />}>
        {form.googlePlayServiceAccountPath ? (
          <div className="space-y-1 rounded-lg border border-kst-border bg-kst-surface p-3 text-xs">
            <p className="flex items-center gap-2 font-mono text-kst-text">
              <FileText size={14} className="shrink-0 text-kst-text-muted" />
              <span className="truncate" title={form.googlePlayServiceAccountPath}>
                {form.googlePlayServiceAccountPath}
              </span>
            </p>
            <p className="text-kst-text-muted">
              Email: <span className="select-text text-kst-text">{keyInfo.clientEmail}</span>
            </p>
            <p className="text-kst-text-muted">
              Project: <span className="select-text text-kst-text">{keyInfo.projectId}</span>
            </p>
          </div>
        ) : (
          <div className="rounded-lg border border-red-500/30 bg-red-500/10 p-3 text-sm text-red-300">
            No service account configured.
          </div>
        )}
        <div className="flex items-center gap-2">
          <button type="button" onClick={() => void chooseFile()} className={secondaryButton}>
            {form.googlePlayServiceAccountPath ? 'Replace JSON' : 'Choose JSON File'}
          </button>
          <button
            type="button"
            onClick={() => void testConnection()}
            disabled={!form.googlePlayServiceAccountPath || test.status === 'testing'}
            className={secondaryButton}
          >
            Test Connection
          </button>
          <StepStatusIcon status={test.status} />
        </div>
        {failure && (
          <div role="alert" className="space-y-1 rounded-lg border border-red-500/30 bg-red-500/10 p-3 text-sm">
            <p className="font-semibold text-red-300">{failure.title}</p>
            <p className="text-red-200">{failure.message}</p>
            {failure.action && <p className="text-kst-text-muted">💡 {failure.action}</p>}
          </div>
        )}
        {test.status === 'pass' && (
          <p className="text-sm text-green-400">Connection successful — service account is authenticated.</p>
        )}
      </Section>

      <Section title="Developer Information">
        <div className="grid grid-cols-2 gap-3">
          {developerFields.map(([key, label, placeholder]) => (
            <input
              key={key}
              aria-label={label}
              placeholder={placeholder}
              value={form[key]}
              onChange={(e) => update({ [key]: e.target.value })}
              className={inputClass}
            />
          ))}
        </div>
      </Section>

      <Section title="API Keys">
        <TextField
          label="Gemini API Key"
          type="password"
          value={form.geminiApiKey}
          onChange={(value) => update({ geminiApiKey: value })}
        />
        <Field label="Gemini Daily Request Limit (RPD)">
          <input
            type="number"
            min={1}
            value={limitText}
            onChange={(e) => {
              setLimitText(e.target.value);
              update({ geminiRpdLimit: dailyLimitFromInput(e.target.value) });
            }}
            onBlur={() => setLimitText(String(form.geminiRpdLimit))}
            className={inputClass}
          />
        </Field>
        <p className="text-xs text-kst-text-dim">
          Check your limit at{' '}
          <button
            type="button"
            onClick={() => void openExternalUrl(externalLinks.aiStudioUsage)}
            className="text-kst-primary hover:underline"
          >
            Google AI Studio
          </button>{' '}
          → RPD column for your model.
        </p>
        <TextField
          label="Notion Integration Token"
          type="password"
          value={form.notionToken}
          onChange={(value) => update({ notionToken: value })}
        />
        <Field label="Notion Page ID">
          <input
            value={form.notionPageId}
            onChange={(e) => update({ notionPageId: e.target.value })}
            className={`${inputClass} font-mono`}
          />
        </Field>
      </Section>

      <Section title="Workflow">
        <label className="flex items-start gap-2 text-sm">
          <input
            type="checkbox"
            checked={form.approvalRequired}
            onChange={(e) => update({ approvalRequired: e.target.checked })}
            className="mt-1 accent-kst-primary"
          />
          <span>
            Require publish approval
            <span className="block text-xs text-kst-text-dim">
              When enabled, publishing requires approval in Collaboration → Approvals before committing.
            </span>
          </span>
        </label>
        <label className={`flex items-start gap-2 text-sm ${website ? '' : 'opacity-50'}`}>
          <input
            type="checkbox"
            checked={form.appendWebsiteToDesc}
            disabled={!website}
            onChange={(e) => update({ appendWebsiteToDesc: e.target.checked })}
            className="mt-1 accent-kst-primary"
          />
          <span>
            Append website to descriptions
            <span className="block text-xs text-kst-text-dim">
              {website
                ? `Adds "Learn more at ${website}" to the end of AI-generated full descriptions. Drives traffic to your site.`
                : 'Fill in your Developer Website above to enable this option.'}
            </span>
          </span>
        </label>
      </Section>

      <Section title="AI Brand Voice" icon={<Mic size={18} className="text-kst-primary" />}>
        <p className="text-xs text-kst-text-dim">
          Sets the tone for all AI-generated content — descriptions, headlines, subtitles, and more.
        </p>
        <div className="grid grid-cols-5 gap-2" role="radiogroup" aria-label="AI Brand Voice">
          {brandVoiceChoices.map((choice) => {
            const chosen = form.brandVoice === choice.value;
            return (
              <button
                key={choice.value}
                type="button"
                role="radio"
                aria-checked={chosen}
                onClick={() => update({ brandVoice: choice.value })}
                className={`rounded-lg border p-2 text-left ${
                  chosen ? 'border-kst-primary bg-kst-primary/10' : 'border-kst-border hover:border-kst-text-dim'
                }`}
              >
                <span className={`block text-sm font-semibold ${chosen ? 'text-kst-primary' : ''}`}>
                  {choice.label}
                </span>
                <span className="block text-[11px] text-kst-text-dim">{choice.caption}</span>
              </button>
            );
          })}
        </div>
      </Section>

      <div className="flex items-center gap-3 border-t border-kst-border pt-6">
        <button
          type="button"
          onClick={() => void saveSettings()}
          disabled={saving}
          className="inline-flex items-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:opacity-90 disabled:opacity-50"
        >
          {saving && <Loader2 size={16} className="animate-spin" />}
          {saved && <Check size={16} />}
          {saved ? 'Saved!' : 'Save Settings'}
        </button>
        <button type="button" onClick={() => void rerunOnboarding()} className={secondaryButton}>
          Re-run Setup Wizard
        </button>
      </div>
      {saveFailure && (
        <p role="alert" className="text-sm text-red-400">
          {saveFailure}
        </p>
      )}
      <KeptSettingsNotice />
    </div>
  );
}
