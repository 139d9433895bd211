import { formatWhole } from '../../api/figures';
import { useRef, useState } from 'react';
import { FileText, ImagePlus, Sparkles, X } from 'lucide-react';
import { generateListingDescriptions, suggestPlayTags, type TagResult } from '../../ai/listingGenerators';
import { fitToLimit, headOf } from '../../ai/listingText';
import { userErrorMessage } from '../../errors/index';
import { useMountedRef } from '../../publishing/useMountedRef';
import { fileNameOf, localImageSrc, pickImageFiles } from '../../publishing/localFiles';
import { open as openDialog } from '../../shell/dialog';
import { useSettingsStore } from '../../stores/settingsStore';
import { TagRecommendationsPanel } from '../TagRecommendationsPanel';
import { useWizardStore, wizardTicket } from '../useWizardStore';
import { useFileDrop } from '../useFileDrop';
import { featureDocumentFilter, readFeatureDocument } from './featureDocument';
import { FullDescriptionDialog, fullDescriptionLimit } from './FullDescriptionDialog';
import { BackButton, BusyLabel, ContinueButton, Counter, SectionTitle, StepFrame, inputClass, primaryButtonClass } from './StepParts';

export const shortDescriptionLimit = 80;
export const maxScreenshots = 8;

export const noGeminiKeyReason = 'Add a Gemini API key in Settings to get tag suggestions.';
export const noShortDescriptionReason = 'Tag suggestions need a short description.';

/** The learn-more address handed to the generator: only when the user asked for it and has one. */
export function learnMoreSite(settings: { appendWebsiteToDesc: boolean; developerWebsite: string }): string | null {
  const site = settings.developerWebsite.trim();
  return settings.appendWebsiteToDesc && site ? site : null;
}

function ImageCard({ label, hint, path, onPick }: { label: string; hint: string; path: string | null; onPick: () => void }) {
  return (
    <button
      type="button"
      onClick={onPick}
      className={`flex flex-col items-center justify-center gap-2 rounded-xl border p-4 text-center ${
        path ? 'border-kst-primary bg-kst-primary/5' : 'border-dashed border-kst-border bg-kst-surface hover:border-kst-primary/50'
      }`}
    >
      {path ? (
        <img src={localImageSrc(path)} alt={label} className="h-20 max-w-full rounded object-contain" />
      ) : (
        <ImagePlus className="h-8 w-8 text-kst-text-dim" aria-hidden />
      )}
      <span className="text-sm font-medium text-kst-text">{label}</span>
      <span className="text-xs text-kst-text-dim">{path ? fileNameOf(path) : hint}</span>
    </button>
  );
}

export function StoreListingStep() {
  const listing = useWizardStore((s) => s.storeListing);
  const appName = useWizardStore((s) => s.appBasics.appName);
  const update = useWizardStore((s) => s.updateStoreListing);
  const geminiApiKey = useSettingsStore((s) => s.geminiApiKey);
  const hasKey = geminiApiKey.trim() !== '';
  const alive = useMountedRef();

  const [generating, setGenerating] = useState(false);
  const [generateError, setGenerateError] = useState('');
  const [docError, setDocError] = useState('');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [tags, setTags] = useState<TagResult | null>(null);
  const [tagsLoading, setTagsLoading] = useState(false);
  const [tagsError, setTagsError] = useState('');
  // A document read that answers after a later one started is dropped.
  const docReads = useRef(0);

  const loadDocument = async (path: string) => {
    const ticket = wizardTicket();
    const read = ++docReads.current;
    const result = await readFeatureDocument(path);
    if (!ticket.isCurrent() || !alive.current || read !== docReads.current) return;
    if (result.ok) {
      setDocError('');
      useWizardStore.getState().updateStoreListing({ featureDocPath: path, featureList: result.text });
    } else {
      setDocError(result.error);
      useWizardStore.getState().updateStoreListing({ featureDocPath: path });
    }
  };

  const chooseDocument = async () => {
    const ticket = wizardTicket();
    let path: string | null;
    try {
      path = await openDialog({ multiple: false, filters: [featureDocumentFilter] });
    } catch (error) {
      if (ticket.isCurrent() && alive.current) setDocError(userErrorMessage(error));
      return;
    }
    if (path && ticket.isCurrent()) await loadDocument(path);
  };

  const dragOver = useFileDrop(listing.useAi && !dialogOpen, (paths) => {
    const path = paths.find((p) => typeof p === 'string' && p !== '');
    if (path) void loadDocument(path);
  });

  const generate = async () => {
    const ticket = wizardTicket();
    const settings = useSettingsStore.getState();
    setGenerating(true);
    setGenerateError('');
    try {
      const result = await generateListingDescriptions(
        listing.featureList.trim(),
        appName,
        learnMoreSite(settings),
        true,
        settings.brandVoice,
        null,
      );
      if (!ticket.isCurrent()) return;
      useWizardStore.getState().updateStoreListing({
        shortDescription: headOf(result.shortDescription, shortDescriptionLimit),
        fullDescription: fitToLimit(result.fullDescription, fullDescriptionLimit),
      });
    } catch (error) {
      if (ticket.isCurrent() && alive.current) setGenerateError(userErrorMessage(error));
    } finally {
      if (alive.current) setGenerating(false);
    }
  };

  const shortText = listing.shortDescription.trim();
  const fullText = listing.fullDescription.trim();
  const tagsUnavailable = !hasKey ? noGeminiKeyReason : !shortText ? noShortDescriptionReason : '';

  const analyzeTags = async () => {
    if (tagsUnavailable) return;
    const ticket = wizardTicket();
    setTagsLoading(true);
    setTagsError('');
    try {
      const result = await suggestPlayTags(appName, '', listing.shortDescription, listing.fullDescription);
      if (ticket.isCurrent() && alive.current) setTags(result);
    } catch (error) {
      if (ticket.isCurrent() && alive.current) setTagsError(userErrorMessage(error));
    } finally {
      if (alive.current) setTagsLoading(false);
    }
  };

  const pickSingle = async (field: 'iconPath' | 'featureGraphicPath') => {
    const ticket = wizardTicket();
    const [path] = await pickImageFiles(false).catch((error: unknown) => {
      console.warn('[Kestrava] The image dialog failed:', error);
      return [] as string[];
    });
    if (path && ticket.isCurrent()) useWizardStore.getState().updateStoreListing({ [field]: path });
  };

  const addScreenshots = async () => {
    const ticket = wizardTicket();
    const paths = await pickImageFiles(true).catch((error: unknown) => {
      console.warn('[Kestrava] The image dialog failed:', error);
      return [] as string[];
    });
    if (paths.length === 0 || !ticket.isCurrent()) return;
    const current = useWizardStore.getState().storeListing.screenshotPaths;
    useWizardStore.getState().updateStoreListing({ screenshotPaths: [...current, ...paths].slice(0, maxScreenshots) });
  };

  const screenshots = listing.screenshotPaths;

  return (
    <StepFrame
      id="store-listing"
      description="Your descriptions and graphics for the Play Store. Use AI or write manually."
      footer={
        <>
          <BackButton />
          <ContinueButton id="store-listing" enabled={shortText !== '' && fullText !== ''} />
        </>
      }
    >
      <div className="space-y-4 rounded-xl border border-kst-border bg-kst-surface p-4">
        <label className="flex items-center gap-2 text-sm font-medium text-kst-text">
          <input type="checkbox" checked={listing.useAi} onChange={(e) => update({ useAi: e.target.checked })} />
          <Sparkles className="h-4 w-4 text-kst-primary" aria-hidden />
          Use AI to generate descriptions
        </label>
        {listing.useAi && (
          <>
            {listing.featureDocPath ? (
              <div className="flex items-center justify-between gap-3 rounded-lg border border-kst-primary/40 bg-kst-primary/5 px-4 py-3">
                <span className="flex min-w-0 items-center gap-2 text-sm text-kst-text">
                  <FileText className="h-4 w-4 shrink-0 text-kst-primary" aria-hidden />
                  <span className="break-all">{fileNameOf(listing.featureDocPath)}</span>
                </span>
                <button
                  type="button"
                  aria-label="Remove document"
                  onClick={() => {
                    docReads.current += 1;
                    setDocError('');
                    update({ featureDocPath: null });
                  }}
                  className="rounded p-1 text-kst-text-dim hover:text-kst-text"
                >
                  <X className="h-4 w-4" />
                </button>
              </div>
            ) : (
              <button
                type="button"
                onClick={() => void chooseDocument()}
                className={`flex w-full flex-col items-center gap-1 rounded-lg border-2 border-dashed px-4 py-5 text-center ${
                  dragOver ? 'border-kst-primary bg-kst-primary/10' : 'border-kst-border hover:border-kst-primary/50'
                }`}
              >
                <FileText className="h-6 w-6 text-kst-text-dim" aria-hidden />
                <span className="text-sm text-kst-text">Drag a feature doc here or click to upload</span>
                <span className="text-xs text-kst-text-dim">.txt, .md supported — contents will populate the feature list</span>
              </button>
            )}
            {docError && (
              <p role="alert" className="text-xs text-kst-error">
                {docError}
              </p>
            )}
            <textarea
              aria-label="Feature list"
              rows={4}
              value={listing.featureList}
              placeholder="List your app's key features, one per line..."
              onChange={(e) => update({ featureList: e.target.value })}
              className={inputClass}
            />
            <div className="flex flex-wrap items-center gap-3">
              <button
                type="button"
                onClick={() => void generate()}
                disabled={generating || listing.featureList.trim() === '' || !hasKey}
                className={primaryButtonClass}
              >
                <BusyLabel busy={generating} busyText="Generating...">Generate</BusyLabel>
              </button>
              {!hasKey && <span className="text-xs text-kst-text-dim">Add a Gemini API key in Settings to generate descriptions.</span>}
            </div>
            {generateError && (
              <p role="alert" className="break-words text-xs text-kst-error">
                {generateError}
              </p>
            )}
          </>
        )}
      </div>

      <label className="block space-y-1">
        <span className="flex flex-wrap items-center justify-between gap-2">
          <SectionTitle>Short Description</SectionTitle>
          <Counter count={listing.shortDescription.length} limit={shortDescriptionLimit} />
        </span>
        <textarea
          rows={2}
          value={listing.shortDescription}
          maxLength={shortDescriptionLimit}
          placeholder="A short, punchy description"
          onChange={(e) => update({ shortDescription: headOf(e.target.value, shortDescriptionLimit) })}
          className={inputClass}
        />
      </label>

      <div className="space-y-1">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <label htmlFor="wizard-full-description">
            <SectionTitle>Full Description</SectionTitle>
          </label>
          <span className="flex items-center gap-3">
            <button type="button" onClick={() => setDialogOpen(true)} className="text-xs text-kst-primary hover:underline">
              View All
            </button>
            <Counter count={listing.fullDescription.length} limit={fullDescriptionLimit} />
          </span>
        </div>
        <textarea
          id="wizard-full-description"
          rows={8}
          value={listing.fullDescription}
          maxLength={fullDescriptionLimit}
          placeholder="Describe your app's features and benefits..."
          onChange={(e) => update({ fullDescription: headOf(e.target.value, fullDescriptionLimit) })}
          className={inputClass}
        />
      </div>

      {(shortText || fullText) && (
        <TagRecommendationsPanel
          compact
          data={tags}
          loading={tagsLoading}
          error={tagsError}
          onAnalyze={() => void analyzeTags()}
          hasDescription
          unavailableReason={tagsUnavailable}
        />
      )}

      <div className="space-y-3">
        <SectionTitle>Graphic Assets</SectionTitle>
        <div className="grid grid-cols-[repeat(auto-fit,minmax(9rem,1fr))] gap-3">
          <ImageCard label="App Icon" hint="512×512 PNG" path={listing.iconPath} onPick={() => void pickSingle('iconPath')} />
          <ImageCard
            label="Feature Graphic"
            hint="1024×500"
            path={listing.featureGraphicPath}
            onPick={() => void pickSingle('featureGraphicPath')}
          />
        </div>
        <button
          type="button"
          onClick={() => void addScreenshots()}
          className={`flex w-full flex-col items-center gap-1 rounded-xl border px-4 py-3 ${
            screenshots.length >= 2 ? 'border-kst-primary bg-kst-primary/5' : 'border-dashed border-kst-border hover:border-kst-primary/50'
          }`}
        >
          <span className="text-sm font-medium text-kst-text">
            Screenshots ({screenshots.length}/{formatWhole(maxScreenshots)})
          </span>
          <span className="text-xs text-kst-text-dim">Min 2 required • Click to add</span>
        </button>
        {screenshots.length > 0 && (
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(5.5rem,1fr))] gap-2">
            {screenshots.map((path, i) => (
              <li key={`${i}-${path}`} className="relative rounded-lg border border-kst-border bg-kst-surface p-1">
                <img src={localImageSrc(path)} alt={`Screenshot ${i + 1}`} className="h-28 w-full rounded object-contain" />
                <span className="absolute left-1 top-1 rounded bg-kst-bg/80 px-1.5 font-mono text-[10px] text-kst-text">{i + 1}</span>
                <button
                  type="button"
                  aria-label={`Remove screenshot ${i + 1}`}
                  onClick={() => update({ screenshotPaths: screenshots.filter((_, j) => j !== i) })}
                  className="absolute right-1 top-1 rounded bg-kst-bg/80 p-0.5 text-kst-text-dim hover:text-kst-text"
                >
                  <X className="h-3 w-3" />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>

      {dialogOpen && (
        <FullDescriptionDialog
          value={listing.fullDescription}
          onChange={(fullDescription) => update({ fullDescription })}
          onClose={() => setDialogOpen(false)}
        />
      )}
    </StepFrame>
  );
}
