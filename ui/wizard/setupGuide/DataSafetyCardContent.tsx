// Card 6: the console's five-step data-safety form with the answers to give, or the compact
// editor when the user fills the answers in here.

import { Fragment } from 'react';
import { Check } from 'lucide-react';
import type { DataTypeEntry } from '../dataSafetyTaxonomy';
import { DataSafetyQuickEditor } from './DataSafetyQuickEditor';
import { DataTypeChecklist } from './DataTypeChecklist';
import { GuideAnswer, GuideBox, GuideBullet, GuideCopyValueRow, GuideSubheading, GuideWarning } from './GuideStepCard';
import {
  dataCollectionAnswers,
  dataUsageGroups,
  isDeclared,
  readDataTypeEntries,
  readGuideSection,
  typeCountLabel,
  type GuideSection,
  type UsageType,
} from './guideValues';

export interface DataSafetyCardContentProps {
  dataSafety: GuideSection;
  appLabel: string;
  editing: boolean;
  onEdit: () => void;
  onDoneEditing: () => void;
  onUpdateDataSafety?: (changes: GuideSection) => void;
}

/** Two choices of one console question: the one that applies marked, the other struck through. */
function Choice({ options }: { options: { text: string; on: boolean }[] }) {
  return (
    <div className="flex flex-wrap gap-x-4 gap-y-1 pl-3 text-xs">
      {options.map((o) =>
        o.on ? (
          <span key={o.text} data-chosen="true" className="flex items-center gap-1 font-semibold text-kst-primary">
            <Check className="h-3 w-3" aria-hidden />
            {o.text}
          </span>
        ) : (
          <span key={o.text} className="text-kst-text-dim line-through">
            {o.text}
          </span>
        ),
      )}
    </div>
  );
}

function Purposes({ question, purposes }: { question: string; purposes: string[] }) {
  return (
    <div className="flex flex-col gap-1">
      <p className="text-xs text-kst-text">{question}</p>
      <ul className="flex flex-wrap gap-1 pl-3">
        {purposes.map((p) => (
          <li key={p} className="rounded bg-kst-primary/10 px-1.5 py-0.5 text-[11px] text-kst-primary">
            {p}
          </li>
        ))}
      </ul>
    </div>
  );
}

function UsageTypeAnswers({ usage }: { usage: UsageType }) {
  const { entry } = usage;
  return (
    <div aria-label={usage.type} role="group" className="flex min-w-0 flex-col gap-1.5 rounded-md border border-kst-border p-2.5">
      <p className="flex flex-wrap items-baseline gap-2">
        <span className="font-semibold text-kst-text">{usage.type}</span>
        <span className="text-xs text-kst-text-dim">click "Start →"</span>
      </p>
      <p className="text-xs text-kst-text">"Is this data collected, shared, or both?"</p>
      <Choice
        options={[
          { text: ' Collected', on: entry.collected },
          { text: ' Shared', on: entry.shared },
        ]}
      />
      <p className="text-xs text-kst-text">"Is this data processed ephemerally?"</p>
      <Choice
        options={[
          { text: 'Yes, processed ephemerally', on: entry.isEphemeral },
          { text: 'No, not processed ephemerally', on: !entry.isEphemeral },
        ]}
      />
      <p className="text-xs text-kst-text">"Is this data required for the app, or can users choose?"</p>
      <Choice
        options={[
          { text: 'Data collection is required', on: !entry.isOptional },
          { text: 'Users can choose whether this data is collected', on: entry.isOptional },
        ]}
      />
      {usage.collectionPurposes.length > 0 && <Purposes question='"Why is this user data collected?"' purposes={usage.collectionPurposes} />}
      {usage.sharingPurposes.length > 0 && <Purposes question='"Why is this user data shared?"' purposes={usage.sharingPurposes} />}
    </div>
  );
}

function CollectingSteps({ dataSafety, entries }: { dataSafety: GuideSection; entries: DataTypeEntry[] }) {
  const answers = dataCollectionAnswers(dataSafety);
  const usage = dataUsageGroups(entries);
  return (
    <>
      <GuideBox title="Step 2: Data collection and security">
        <GuideAnswer label="Does your app collect or share any of the required user data types?" value="Yes" />
        <GuideAnswer label="Is all of the user data collected by your app encrypted in transit?" value={answers.encryptsInTransit ? 'Yes' : 'No'} />
        <GuideSubheading text="Account creation methods — select all that apply:" />
        {answers.accountCreation.kind === 'none-allowed' && (
          <GuideAnswer label="Check" value="My app does not allow users to create an account" />
        )}
        {answers.accountCreation.kind === 'methods' &&
          answers.accountCreation.labels.map((label, i) => <GuideAnswer key={`${label}-${i}`} label="Check" value={label} />)}
        {answers.accountCreation.kind === 'missing' && (
          <GuideWarning>No account creation methods selected in wizard. Go back to update, or select in Play Console directly.</GuideWarning>
        )}
        {answers.deletionUrl && (
          <>
            <GuideSubheading text="Delete account URL:" />
            <GuideCopyValueRow label="Paste this into the 'Delete account URL' field" value={answers.deletionUrl} />
          </>
        )}
        {answers.deletionWithoutAccount !== null && (
          <>
            <GuideSubheading text="Data deletion without account deletion (Optional):" />
            <GuideAnswer
              label="Do you provide a way for users to request that some or all of their data is deleted, without requiring them to delete their account?"
              value={answers.deletionWithoutAccount}
            />
          </>
        )}
        <GuideBullet text='Click "Next"' />
      </GuideBox>

      <GuideBox title="Step 3: Data types">
        <p>
          Select all data types your app collects or shares. Each category expands to show specific checkboxes.
          {entries.some(isDeclared) && ' Based on your wizard entries, check the items highlighted below.'}
        </p>
        <DataTypeChecklist entries={entries} />
        <GuideBullet text='When done, click "Next"' />
      </GuideBox>

      <GuideBox title="Step 4: Data usage and handling">
        <p>
          Your data types are grouped by category — same order as Play Console. Click <strong className="text-kst-text">"Start →"</strong> next
          to each one and answer as shown below:
        </p>
        {usage.groups.length === 0 && usage.unmatched.length === 0 && <p className="text-xs text-kst-text-dim">No data types to configure.</p>}
        {usage.groups.map((g) => (
          <div key={g.category} aria-label={g.category} role="group" className="flex min-w-0 flex-col gap-2">
            <p className="flex items-baseline justify-between gap-2 font-mono text-xs font-semibold uppercase tracking-wide text-kst-primary">
              <span className="min-w-0">{g.category.toUpperCase()}</span>
              <span className="shrink-0 normal-case text-kst-text-dim">{typeCountLabel(g.types.length)}</span>
            </p>
            {g.types.map((t) => (
              <UsageTypeAnswers key={t.type} usage={t} />
            ))}
          </div>
        ))}
        {usage.unmatched.length > 0 && (
          <GuideWarning>
            {'These entries match no Play Console data type, so no answers can be shown for them: '}
            {usage.unmatched.map((name, i) => (
              <Fragment key={name}>
                {i > 0 && ', '}
                <strong>{name}</strong>
              </Fragment>
            ))}
            {'. Pick the console type that fits each one by hand in Step 3, then answer its questions here.'}
          </GuideWarning>
        )}
        <GuideBullet text='After completing all types, click "Next" to proceed to Preview' />
      </GuideBox>

      <GuideBox title="Step 5: Preview">
        <p>Review the summary of your data safety disclosures</p>
        <GuideBullet text='If everything looks correct, click "Submit"' />
      </GuideBox>
    </>
  );
}

export function DataSafetyCardContent({ dataSafety, appLabel, editing, onEdit, onDoneEditing, onUpdateDataSafety }: DataSafetyCardContentProps) {
  const entries = readDataTypeEntries(dataSafety);
  const collects = readGuideSection(dataSafety).flag('collectsData');
  let rest;
  if (editing && onUpdateDataSafety) {
    rest = (
      <DataSafetyQuickEditor
        dataSafety={dataSafety}
        onUpdate={onUpdateDataSafety}
        onDone={onDoneEditing}
        appName={appLabel}
      />
    );
  } else if (collects) {
    rest = <CollectingSteps dataSafety={dataSafety} entries={entries} />;
  } else {
    rest = (
      <>
        <GuideBox title="Step 2: Data collection and security">
          <GuideAnswer label="Does your app collect or share any of the required user data types?" value="No" />
          <p>Select "No" and proceed through the remaining steps. No data types will need to be selected.</p>
        </GuideBox>
        <GuideWarning>
          <strong>Are you sure?</strong> If your app uses crash reporting, analytics, ads, or user accounts, you should answer "Yes"
          instead.
        </GuideWarning>
        {onUpdateDataSafety && (
          <button
            type="button"
            onClick={onEdit}
            className="self-start rounded-lg border border-kst-primary/40 px-3 py-1.5 text-xs font-semibold text-kst-primary hover:bg-kst-primary/10"
          >
            Actually, my app does collect data — let me fill this out
          </button>
        )}
      </>
    );
  }
  return (
    <>
      <GuideBullet text="Go to App content → Data safety" />
      <GuideBullet
        bold
        text="This is a 5-step form. The stepper at the top shows: Overview → Data collection and security → Data types → Data usage and handling → Preview"
      />
      <GuideBox title="Step 1: Overview">
        <p>Read the overview and click "Next" to proceed.</p>
      </GuideBox>
      {rest}
    </>
  );
}
