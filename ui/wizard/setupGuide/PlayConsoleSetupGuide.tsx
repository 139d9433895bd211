// The Play Console Setup Guide: the console's "Set up your app" tasks in the console's order,
// each with the answers to enter, worked out from the wizard's sections. It keeps nothing of its
// own beyond which cards are ticked while it is open.

import { formatWhole } from '../../api/figures';
import { useState } from 'react';
import {
  AppWindow,
  CheckCircle2,
  ClipboardCheck,
  Database,
  ExternalLink,
  HeartPulse,
  KeyRound,
  Landmark,
  Megaphone,
  ShieldCheck,
  Sparkles,
  Store,
  Users,
  Wallet,
  X,
} from 'lucide-react';
import { openExternalUrl } from '../../api/utils';
import { ReadFailure } from '../../components/ReadFailure';
import { playConsoleUrl } from '../../errors/index';
import { AskYourAiDialog } from '../AskYourAiDialog';
import { DataSafetyCardContent } from './DataSafetyCardContent';
import { ApiBadge, GuideAnswer, GuideBox, GuideBullet, GuideCopyValueRow, GuideStepCard, GuideSubheading, GuideWarning } from './GuideStepCard';
import {
  contentRatingAnswers,
  financialFeaturesAnswer,
  guideAppLabel,
  guidePrivacyPolicyUrl,
  guideRatingCategory,
  guideTargetAgeGroups,
  healthFeaturesAnswer,
  readGuideSection,
  type GuideSection,
} from './guideValues';

export interface PlayConsoleSetupGuideProps {
  appBasics: GuideSection;
  contentRating: GuideSection;
  targetAudience: GuideSection;
  dataSafety: GuideSection;
  appAccess: GuideSection;
  declarations: GuideSection;
  privacyPolicy: GuideSection;
  onClose: () => void;
  onGoToEditor: () => void;
  onUpdateDataSafety?: (changes: GuideSection) => void;
  /** Why the last data-safety change could not be stored, or empty; the answers shown are the stored ones. */
  saveFailure?: string;
}

const manualCardCount = 9;

export function PlayConsoleSetupGuide(props: PlayConsoleSetupGuideProps) {
  const { onClose, onGoToEditor, onUpdateDataSafety } = props;
  const [ticked, setTicked] = useState<ReadonlySet<number>>(() => new Set());
  const [editingDataSafety, setEditingDataSafety] = useState(false);
  const [askingAi, setAskingAi] = useState(false);

  const appLabel = guideAppLabel(props.appBasics);
  const manualDone = [...ticked].filter((n) => n >= 1 && n <= manualCardCount).length;
  const allDone = manualDone === manualCardCount;

  const card = (number: number) => ({
    number,
    ticked: ticked.has(number),
    onToggle: () =>
      setTicked((current) => {
        const next = new Set(current);
        if (next.has(number)) next.delete(number);
        else next.add(number);
        return next;
      }),
  });

  const access = readGuideSection(props.appAccess);
  const audience = readGuideSection(props.targetAudience);
  const declarations = readGuideSection(props.declarations);
  const privacyUrl = guidePrivacyPolicyUrl(props.privacyPolicy);
  const ratingCategory = guideRatingCategory(props.appBasics);
  const financial = financialFeaturesAnswer(props.dataSafety);
  const health = healthFeaturesAnswer(props.dataSafety);

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Play Console Setup Guide"
        className="flex max-h-[88vh] w-[660px] min-w-0 max-w-full flex-col overflow-hidden rounded-xl border border-kst-border bg-kst-surface shadow-2xl"
      >
        <header className="shrink-0 border-b border-kst-border px-5 py-4">
          <div className="flex items-start justify-between gap-3">
            <div className="min-w-0">
              <h2 className="text-lg font-semibold text-kst-text">Play Console Setup Guide</h2>
              <p className="truncate text-sm text-kst-text-dim">
                Follow along in Google Play Console for <span className="font-medium text-kst-text">{appLabel}</span>
              </p>
            </div>
            <button
              type="button"
              onClick={onClose}
              aria-label="Close"
              title="Close"
              className="shrink-0 rounded-lg p-1.5 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-text"
            >
              <X className="h-5 w-5" />
            </button>
          </div>
          <div className="mt-3 flex items-center gap-3">
            <div
              role="progressbar"
              aria-label="Manual steps done"
              aria-valuemin={0}
              aria-valuemax={manualCardCount}
              aria-valuenow={manualDone}
              className="h-1.5 flex-1 overflow-hidden rounded-full bg-kst-border"
            >
              <div className="h-full rounded-full bg-kst-primary transition-all" style={{ width: `${(manualDone / manualCardCount) * 100}%` }} />
            </div>
            <span data-testid="guide-progress" className="shrink-0 font-mono text-xs text-kst-text-muted">
              {formatWhole(manualDone)}/{formatWhole(manualCardCount)}
            </span>
          </div>
        </header>

        <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-3 overflow-y-auto overflow-x-hidden px-5 py-4">
          {props.saveFailure ? <ReadFailure text={props.saveFailure} /> : null}
          <button
            type="button"
            onClick={() => void openExternalUrl(playConsoleUrl)}
            className="flex items-center justify-center gap-2 rounded-lg border border-kst-primary/40 px-3 py-2 text-sm font-semibold text-kst-primary hover:bg-kst-primary/10"
          >
            <ExternalLink className="h-4 w-4" aria-hidden />
            Open Google Play Console
          </button>
          <p className="text-xs text-kst-text-dim">
            These match the <strong className="text-kst-text">"Set up your app"</strong> checklist in Play Console. Work through each section
            using the answers below. Steps marked <ApiBadge /> are handled automatically by the Listing Editor.
          </p>

          {onUpdateDataSafety && (
            <button
              type="button"
              onClick={() => setAskingAi(true)}
              className="flex min-w-0 items-start gap-3 rounded-lg border border-kst-primary/30 bg-kst-primary/5 p-3 text-left hover:bg-kst-primary/10"
            >
              <Sparkles className="mt-0.5 h-5 w-5 shrink-0 text-kst-primary" aria-hidden />
              <span className="min-w-0">
                <span className="block text-sm font-semibold text-kst-text">Ask Your AI to Auto-Fill Data Safety</span>
                <span className="block text-xs text-kst-text-dim">
                  Copy a prompt into Claude, ChatGPT, or Cursor while it can see your project. It analyzes your code — SDKs, permissions,
                  auth — and returns structured data that fills out Section 6 automatically.
                </span>
                <span className="mt-1 block text-xs font-semibold text-kst-primary">Takes about 30 seconds →</span>
              </span>
            </button>
          )}

          <GuideStepCard {...card(1)} title="Set Privacy Policy" icon={ShieldCheck} consolePath="App content → Privacy policy">
            <GuideBullet text="Go to App content → Privacy policy" />
            <GuideBullet text="Paste your privacy policy URL and click Save:" />
            {privacyUrl ? (
              <GuideCopyValueRow label="Privacy policy URL" value={privacyUrl} />
            ) : (
              <GuideWarning>
                No URL set — go back to the wizard's Privacy Policy step to generate one, or enter a URL manually in Play Console.
              </GuideWarning>
            )}
          </GuideStepCard>

          <GuideStepCard {...card(2)} title="App Access" icon={KeyRound} consolePath="App content → App access">
            <GuideBullet text="Go to App content → App access" />
            {access.flag('requiresLogin') ? (
              <>
                <GuideAnswer label="Select" value="All or some functionality in my app is restricted" />
                <GuideBullet text="Then add test credentials so reviewers can access your app:" />
                <GuideCopyValueRow label="Username" value={access.text('testUsername')} />
                <GuideCopyValueRow label="Password" value={access.text('testPassword')} />
                <GuideCopyValueRow label="Instructions" value={access.text('accessInstructions')} />
              </>
            ) : (
              <GuideAnswer label="Select" value="All functionality in my app is available without any access restrictions" />
            )}
            <GuideBullet text="Click Save" />
          </GuideStepCard>

          <GuideStepCard {...card(3)} title="Ads" icon={Megaphone} consolePath="App content → Ads">
            <GuideBullet text="Go to App content → Ads" />
            <GuideAnswer
              label="Does your app contain ads?"
              value={audience.flag('containsAds') ? 'Yes, my app contains ads' : 'No, my app does not contain ads'}
            />
            <GuideBullet text="Click Save" />
          </GuideStepCard>

          <GuideStepCard {...card(4)} title="Content Rating" icon={ClipboardCheck} consolePath="App content → Content rating → Start new questionnaire">
            <GuideBullet bold text='Go to App content → Content rating → click "Start new questionnaire"' />
            <GuideBox title="Step 1: Category">
              <GuideBullet text="Enter your email address for rating authority contact" />
              <GuideAnswer label="Category" value={ratingCategory} />
              <GuideBullet text="Check the IARC Terms and conditions box" />
              <GuideBullet text='Click "Next"' />
            </GuideBox>
            <GuideBox title="Step 2: Questionnaire — All Other App Types">
              <p>Answer each section:</p>
              {contentRatingAnswers(props.contentRating, props.declarations).map((a) => (
                <div key={a.label} className="flex min-w-0 flex-col gap-1">
                  {a.heading && <GuideSubheading text={a.heading} />}
                  <GuideAnswer label={a.label} value={a.yes ? 'Yes' : 'No'} />
                </div>
              ))}
            </GuideBox>
            <GuideBullet text='Click "Next" to see your rating summary, then "Submit"' />
          </GuideStepCard>

          <GuideStepCard {...card(5)} title="Target Audience" icon={Users} consolePath="App content → Target audience and content">
            <GuideBullet text="Go to App content → Target audience and content" />
            <GuideAnswer label="Target age group" value={guideTargetAgeGroups(props.targetAudience)} />
            {audience.flag('isChildDirected') && (
              <GuideWarning>
                Your app targets children — Play Console will ask additional questions about the Families Policy. Answer based on your app's
                content.
              </GuideWarning>
            )}
            <GuideBullet text="Click Save" />
          </GuideStepCard>

          <GuideStepCard {...card(6)} title="Data Safety" icon={Database} consolePath="App content → Data safety">
            <DataSafetyCardContent
              dataSafety={props.dataSafety}
              appLabel={appLabel}
              editing={editingDataSafety}
              onEdit={() => setEditingDataSafety(true)}
              onDoneEditing={() => {
                onUpdateDataSafety?.({ collectsData: true });
                setEditingDataSafety(false);
              }}
              onUpdateDataSafety={onUpdateDataSafety}
            />
          </GuideStepCard>

          <GuideStepCard {...card(7)} title="Government Apps" icon={Landmark} consolePath="App content → Government apps">
            <GuideBullet text="Go to App content → Government apps" />
            <GuideAnswer
              label="Is your app developed by or on behalf of a government?"
              value={declarations.flag('isGovernmentApp') ? 'Yes' : 'No'}
            />
            <GuideBullet text="Click Save" />
          </GuideStepCard>

          <GuideStepCard {...card(8)} title="Financial Features" icon={Wallet} consolePath="App content → Financial features">
            <GuideBullet text="Go to App content → Financial features" />
            {financial.none ? (
              <>
                <GuideBullet text="Scroll to the bottom and check:" />
                <GuideAnswer label="Financial features" value={'✓ "My app doesn\'t provide any financial features"'} />
              </>
            ) : (
              <>
                <GuideBullet bold text="Check the features your app provides:" />
                {financial.items.length > 0 && (
                  <ul aria-label="Financial features to check" className="flex flex-col gap-1 pl-4">
                    {financial.items.map((item, i) => (
                      <li key={`${item}-${i}`} className="break-words text-kst-primary">
                        ✓ {item}
                      </li>
                    ))}
                  </ul>
                )}
              </>
            )}
            <GuideBullet text="Click Save" />
          </GuideStepCard>

          <GuideStepCard {...card(9)} title="Health" icon={HeartPulse} consolePath="App content → Health apps">
            <GuideBullet text="Go to App content → Health apps" />
            {health.none ? (
              <>
                <GuideBullet text="Scroll to the bottom and check:" />
                <GuideAnswer label="Health features" value={'✓ "My app does not have any health features"'} />
                <GuideBullet text="Click Save" />
              </>
            ) : (
              <>
                <GuideBullet bold text="Check the health features your app provides:" />
                {health.groups.map((g) => (
                  <div key={g.group} role="group" aria-label={g.group} className="pl-2">
                    <GuideSubheading text={g.group} />
                    <ul className="flex flex-col gap-0.5 pl-3">
                      {g.labels.map((label) => (
                        <li key={label} className="break-words text-kst-primary">
                          ✓ {label}
                        </li>
                      ))}
                    </ul>
                  </div>
                ))}
                <GuideBullet text="Click Save, then complete the Regional requirements step if prompted" />
              </>
            )}
          </GuideStepCard>

          <div className="flex items-center gap-3 py-1 font-mono text-[11px] uppercase tracking-wider text-kst-text-dim" role="separator">
            <span className="h-px flex-1 bg-kst-border" />
            Handled by Kestrava
            <span className="h-px flex-1 bg-kst-border" />
          </div>

          <GuideStepCard {...card(10)} api title="Store Settings" icon={Store} consolePath="Store presence → Store settings">
            <GuideBullet text="The Listing Editor will push your contact details via the API." />
            <GuideBullet text="If you need to set the category manually:" />
            <GuideAnswer label="App or game" value={ratingCategory === 'Game' ? 'Game' : 'App'} />
            <GuideBullet text='Select a Category from the dropdown (e.g., "Health & Fitness", "Tools", etc.)' />
            <GuideBullet text="External marketing is enabled by default — uncheck if you don't want Google to advertise outside Play" />
          </GuideStepCard>

          <GuideStepCard {...card(11)} api title="Store Listing" icon={AppWindow} consolePath="Store presence → Main store listing">
            <GuideBullet text="The Listing Editor pushes all of this via the API:" />
            <ul className="flex flex-col gap-0.5 pl-4">
              {[' App name, short & full descriptions', ' App icon (512×512 PNG/JPEG)', ' Feature graphic (1024×500)', ' Phone screenshots (2-8 required)'].map(
                (line) => (
                  <li key={line} className="text-kst-text-muted">
                    <span className="text-kst-success">✓</span>
                    {line}
                  </li>
                ),
              )}
            </ul>
            <p className="text-xs text-kst-text-dim">
              <strong className="text-kst-text">Note:</strong> 7-inch and 10-inch tablet screenshots must be uploaded manually in Play Console
              if needed. The API handles phone screenshots only.
            </p>
          </GuideStepCard>
        </div>

        <footer className="shrink-0 border-t border-kst-border px-5 py-3">
          {allDone ? (
            <div className="flex flex-col items-center gap-2 text-center">
              <p className="flex items-center gap-2 text-sm font-semibold text-kst-success">
                <CheckCircle2 className="h-5 w-5" aria-hidden />
                All manual steps complete!
              </p>
              <button
                type="button"
                onClick={onGoToEditor}
                className="rounded-lg bg-kst-primary px-5 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover"
              >
                Continue to Listing Editor →
              </button>
              <p className="text-xs text-kst-text-dim">The editor will push your listing, images, and AAB to Google Play.</p>
            </div>
          ) : (
            <div className="flex justify-end gap-2">
              <button
                type="button"
                onClick={onClose}
                className="rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text-dim hover:text-kst-text"
              >
                I'll finish later
              </button>
              <button
                type="button"
                onClick={onGoToEditor}
                className="rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover"
              >
                Skip to Listing Editor →
              </button>
            </div>
          )}
        </footer>
      </div>

      {askingAi && onUpdateDataSafety && (
        <AskYourAiDialog
          appName={appLabel}
          onApply={(data) => {
            onUpdateDataSafety({ ...data });
            setAskingAi(false);
          }}
          onClose={() => setAskingAi(false)}
        />
      )}
    </div>
  );
}
