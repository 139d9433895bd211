import { Fragment } from 'react';
import { useWizardStore } from '../useWizardStore';
import type { Declarations } from '../wizardState';
import { StepFrame, Switch, inputClass } from './StepParts';

type DeclarationField = Exclude<keyof Declarations, 'aiContentDescription'>;

export const declarationSwitches: readonly { field: DeclarationField; label: string; description: string }[] = [
  { field: 'isNewsApp', label: 'News app', description: 'Provides news content as a primary function' },
  { field: 'isGovernmentApp', label: 'Government app', description: 'Published by or on behalf of a government entity' },
  { field: 'isFinancialApp', label: 'Financial services app', description: 'Provides financial products, services, or advice' },
  { field: 'isHealthApp', label: 'Health app', description: 'Provides health-related content, tracking, or services' },
  { field: 'usesAiGeneratedContent', label: 'Uses AI-generated content', description: 'App generates or displays content created by AI/ML models' },
  { field: 'containsBlockchain', label: 'Contains blockchain or crypto features', description: 'NFTs, crypto wallets, token trading, etc.' },
  { field: 'containsLootBoxes', label: 'Contains loot boxes or random items', description: 'Paid random item rewards or gacha mechanics' },
  { field: 'isEducational', label: 'Educational app', description: 'Primary purpose is educational content delivery' },
  { field: 'hasCovidContent', label: 'COVID-19 related content', description: 'Provides COVID-related information, tracking, or services' },
];

export function DeclarationsStep() {
  const declarations = useWizardStore((s) => s.declarations);
  const update = useWizardStore((s) => s.updateDeclarations);

  return (
    <StepFrame id="declarations" description="Declare any special categories that apply to your app. Most apps only need to answer a few of these.">
      <p className="rounded-lg border border-kst-info/30 bg-kst-info/10 px-4 py-3 text-xs text-kst-text-muted">
        If none of these apply, just leave them all off and continue. Most utility/productivity apps don't need any of these.
      </p>
      <div className="space-y-2">
        {declarationSwitches.map((item) => (
          <Fragment key={item.field}>
            <Switch
              label={item.label}
              description={item.description}
              checked={declarations[item.field]}
              onChange={(checked) => update({ [item.field]: checked })}
            />
            {item.field === 'usesAiGeneratedContent' && declarations.usesAiGeneratedContent && (
              <label className="block space-y-1 pl-4">
                <span className="text-xs font-medium text-kst-text-muted">Describe the AI content</span>
                <textarea
                  rows={2}
                  value={declarations.aiContentDescription}
                  placeholder="e.g. AI generates meditation scripts, sleep story narration, or personalized recommendations"
                  onChange={(e) => update({ aiContentDescription: e.target.value })}
                  className={inputClass}
                />
              </label>
            )}
          </Fragment>
        ))}
      </div>
    </StepFrame>
  );
}
