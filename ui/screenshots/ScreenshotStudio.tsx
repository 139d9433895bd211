// Screenshot Studio: a gallery of raw screenshots, eight slides built from templates, and PNG
// export at the store's sizes. Kept mounted once opened, so its state lasts the whole run.
import { formatWhole } from '../api/figures';
import './studioFonts';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ArrowLeft, Check, ChevronDown, ChevronLeft, ChevronRight, Download, Upload, X } from 'lucide-react';
import { open } from '../shell/dialog';
import { onDragDrop, type DragDropEvent } from '../shell/event';
import { convertFileSrc } from '../shell/asset';
import { CustomTemplateEditor } from './CustomTemplateEditor';
import { ScreenshotIntelPanel } from './ScreenshotIntelPanel';
import { SlidePreview, type Tilt } from './SlidePreview';
import {
  createStatusClock,
  defaultExportStages,
  exportAll,
  exportOne,
  type ExportStages,
} from './exportSlides';
import {
  addToGallery,
  autoAssign,
  exportAllJobs,
  imageFilter,
  isImagePath,
  moveSlide,
  removeFromGallery,
  singleExportJob,
  unassignedPaths,
  type ExportSettings,
} from './studioState';
import {
  createDefaultSlides,
  defaultElementLayout,
  defaultPhoneFrameId,
  exportModes,
  findExportMode,
  findPhoneFrame,
  findTemplate,
  gradientBackground,
  headlineFonts,
  layoutName,
  applyTemplateChanges,
  customTemplatesBackupKey,
  loadCustomTemplates,
  phoneFrames,
  scaleMax,
  scaleMin,
  scaleStep,
  templateCategories,
  templateSets,
  textStyles,
  storeTemplateChanges,
  usableTemplates,
  type ElementKey,
  type ElementLayout,
  type ExportModeId,
  type HeadlineFont,
  type ScreenshotTemplate,
  type Slide,
  type TemplateChange,
  type TextStyle,
} from './templates';
import { errorText } from '../errors/index';
import { keptUnreadableText } from '../connections/customTemplates';
import { ReadFailure } from '../components/ReadFailure';

export interface ScreenshotStudioProps {
  onBack: () => void;
  /** False while the page is kept hidden behind another view. */
  shown?: boolean;
  exportStages?: ExportStages;
}

// Closing a file dialog can deliver the drag events the dialog itself caused.
const dialogQuietMs = 300;
const overlayMs = 3000;

const sectionTitle = 'text-[11px] font-semibold uppercase tracking-wider text-kst-text-muted';
const chip = (active: boolean) =>
  `rounded px-2 py-1 text-[11px] ${active ? 'bg-kst-primary text-black' : 'bg-kst-surface-alt text-kst-text-dim hover:text-kst-text'}`;

export function ScreenshotStudio({ onBack, shown = true, exportStages = defaultExportStages }: ScreenshotStudioProps) {
  const [gallery, setGallery] = useState<string[]>([]);
  const [slides, setSlides] = useState<Slide[]>(() => createDefaultSlides());
  const [selected, setSelected] = useState(0);
  const [modeId, setModeId] = useState<ExportModeId>('phone');
  const [headlineFont, setHeadlineFont] = useState<HeadlineFont>('Montserrat');
  const [textStyle, setTextStyle] = useState<TextStyle>('uppercase');
  const [tilt, setTilt] = useState<Tilt>('none');
  const [headlineColor, setHeadlineColor] = useState('');
  const [subtitleColor, setSubtitleColor] = useState('');
  const [phoneFrameId, setPhoneFrameId] = useState(defaultPhoneFrameId);
  const [dragOver, setDragOver] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [status, setStatus] = useState('');
  // Changes the storage refused; they stay on the page for the run and go with the next write.
  const unstoredChanges = useRef<TemplateChange[]>([]);
  const [templateRead] = useState(() => loadCustomTemplates(unstoredChanges.current));
  const [customTemplates, setCustomTemplates] = useState<ScreenshotTemplate[]>(templateRead.templates);
  const [templateError, setTemplateError] = useState('');
  const [templateReadProblem, setTemplateReadProblem] = useState(templateRead.unreadable);
  const [templateNote, setTemplateNote] = useState('');
  const [editorOpen, setEditorOpen] = useState(false);
  const [editing, setEditing] = useState<ScreenshotTemplate | null>(null);
  const [openCategories, setOpenCategories] = useState<Record<string, boolean>>({});

  const clock = useMemo(() => createStatusClock(setStatus), []);
  useEffect(() => () => clock.dispose(), [clock]);

  const mode = findExportMode(modeId);
  const phoneFrame = findPhoneFrame(phoneFrameId);
  const slide = slides[selected];
  const selectedTemplate = findTemplate(slide.templateId, customTemplates);
  const filledCount = slides.filter((s) => s.filePath).length;
  const unassigned = unassignedPaths(gallery, slides);
  const assigned = new Set(slides.map((s) => s.filePath).filter(Boolean));

  // The overrides belong to the template they were picked on.
  useEffect(() => {
    setHeadlineColor('');
    setSubtitleColor('');
  }, [slide.templateId]);

  const updateSlide = useCallback((index: number, change: Partial<Slide>) => {
    setSlides((list) => list.map((s, i) => (i === index ? { ...s, ...change } : s)));
  }, []);

  // ---- gallery: dialog and drops -------------------------------------------------------------
  const dialogOpen = useRef(false);
  const quietUntil = useRef(0);
  const overlayTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const hideOverlay = () => {
    if (overlayTimer.current) clearTimeout(overlayTimer.current);
    overlayTimer.current = null;
    setDragOver(false);
  };

  const upload = async () => {
    dialogOpen.current = true;
    try {
      const picked = await open({ multiple: true, filters: [imageFilter] });
      if (Array.isArray(picked)) setGallery((g) => addToGallery(g, picked));
    } catch (error) {
      console.warn('[Kestrava] Screenshot dialog failed:', error);
    } finally {
      dialogOpen.current = false;
      quietUntil.current = Date.now() + dialogQuietMs;
    }
  };

  const handleDrag = useRef<(event: DragDropEvent) => void>(() => {});
  handleDrag.current = (event) => {
    if (dialogOpen.current || Date.now() < quietUntil.current) return;
    if (event.type === 'over') {
      setDragOver(true);
      if (overlayTimer.current) clearTimeout(overlayTimer.current);
      overlayTimer.current = setTimeout(() => setDragOver(false), overlayMs);
    } else if (event.type === 'drop') {
      hideOverlay();
      setGallery((g) => addToGallery(g, event.paths.filter(isImagePath)));
    } else {
      hideOverlay();
    }
  };

  // Drops belong to the page the user sees; a hidden kept page takes none.
  useEffect(() => {
    if (!shown) return undefined;
    let unlisten: (() => void) | null = null;
    let gone = false;
    onDragDrop((e) => handleDrag.current(e))
      .then((stop) => {
        if (gone) stop();
        else unlisten = stop;
      })
      .catch((error: unknown) => console.warn('[Kestrava] Drag and drop unavailable:', error));
    return () => {
      gone = true;
      unlisten?.();
      if (overlayTimer.current) clearTimeout(overlayTimer.current);
      setDragOver(false);
    };
  }, [shown]);

  // Once a slide has a screenshot an export is likely: the encoder gets ready while the user
  // arranges the slides, not after the first render.
  const hasFilledSlide = filledCount > 0;
  useEffect(() => {
    if (!shown || !hasFilledSlide) return undefined;
    const timer = setTimeout(() => exportStages.encoder.warmUp?.(), 0);
    return () => clearTimeout(timer);
  }, [shown, hasFilledSlide, exportStages]);

  const removeImage = (path: string) => {
    const next = removeFromGallery(gallery, slides, path);
    setGallery(next.gallery);
    setSlides(next.slides);
  };

  // ---- templates -----------------------------------------------------------------------------
  // Other pages store templates too (a profile or team import): the list is read again whenever
  // the page is shown, and every change is written over what is stored at that moment. A stored
  // list that cannot be read leaves the page's list as it was, and is said so; a save keeps the
  // stored text under a backup key before it writes a new list.
  const readTemplates = (): boolean => {
    const read = loadCustomTemplates(unstoredChanges.current);
    setTemplateReadProblem(read.unreadable);
    if (read.unreadable === null) setCustomTemplates(read.templates);
    return read.unreadable === null;
  };
  useEffect(() => {
    if (shown) readTemplates();
  }, [shown]);

  const changeTemplates = (change: TemplateChange) => {
    const changes = [...unstoredChanges.current, change];
    try {
      const { keptUnder } = storeTemplateChanges(changes);
      unstoredChanges.current = [];
      setTemplateError('');
      if (keptUnder) setTemplateNote(keptUnreadableText(keptUnder));
    } catch (error) {
      console.warn('[Kestrava] Could not store custom screenshot templates:', error);
      unstoredChanges.current = changes;
      setTemplateError(
        `Custom templates could not be saved: ${errorText(error).replace(/\.$/, '')}. Changes stay here until Kestrava closes.`,
      );
    }
    // Unreadable and not written over: the change shows on top of what the page showed.
    if (!readTemplates()) setCustomTemplates((list) => usableTemplates(applyTemplateChanges(list, [change])));
  };

  const saveTemplate = (template: ScreenshotTemplate) => {
    changeTemplates({ save: template });
    updateSlide(selected, { templateId: template.id });
    setEditorOpen(false);
    setEditing(null);
  };

  const deleteTemplate = (template: ScreenshotTemplate) => {
    changeTemplates({ remove: template.id });
    if (slide.templateId === template.id) updateSlide(selected, { templateId: 'bill-dark' });
  };

  const activeSet = templateSets.find((set) => set.sequence.every((id, i) => slides[i]?.templateId === id));

  // ---- export --------------------------------------------------------------------------------
  const settings: ExportSettings = {
    mode: modeId,
    headlineFont,
    textStyle,
    phoneFrameId,
    headlineColor,
    subtitleColor,
    customTemplates,
  };

  const runExport = async (which: 'one' | 'all') => {
    if (exporting) return;
    const jobs = which === 'one' ? [singleExportJob(slides, selected, settings)].filter((j) => j !== null) : exportAllJobs(slides, settings);
    if (jobs.length === 0) return;
    setExporting(true);
    try {
      if (which === 'one') await exportOne(jobs[0], exportStages, clock);
      else await exportAll(jobs, exportStages, clock);
    } finally {
      setExporting(false);
    }
  };

  // ---- layout --------------------------------------------------------------------------------
  const setLayout = (layout: ElementLayout) => updateSlide(selected, { layout });
  const setScale = (element: ElementKey, scale: number) =>
    setLayout({ ...slide.layout, [element]: { ...slide.layout[element], scale } });

  const stageHeight = 600;
  const stageWidth = Math.round((stageHeight * mode.width) / mode.height);

  const previewCommon = { mode, phoneFrame, headlineFont, textStyle };

  return (
    <div className="flex h-full flex-col bg-kst-bg text-kst-text">
      <header className="flex flex-wrap items-center gap-3 border-b border-kst-border px-4 py-2">
        <button type="button" aria-label="Back" onClick={onBack} className="text-kst-text-dim hover:text-kst-text">
          <ArrowLeft size={18} />
        </button>
        <h1 className="text-base font-semibold">Screenshot Studio</h1>
        <span data-export-size className="rounded bg-kst-surface-alt px-2 py-0.5 font-mono text-[11px] text-kst-text-dim">
          {formatWhole(mode.width)}×{formatWhole(mode.height)}
        </span>
        <span className="rounded bg-kst-surface-alt px-2 py-0.5 text-[11px] text-kst-text-dim">
          {layoutName(selectedTemplate.layoutStyle)}
        </span>
        <div className="flex gap-1" role="group" aria-label="Export mode">
          {exportModes.map((m) => (
            <button key={m.id} type="button" className={chip(m.id === modeId)} onClick={() => setModeId(m.id)}>
              {m.label}
            </button>
          ))}
        </div>
        <div className="ml-auto flex items-center gap-2">
          {status && (
            <span data-export-status className="animate-pulse text-xs text-kst-primary">
              {status}
            </span>
          )}
          <button
            type="button"
            disabled={!slide.filePath || exporting}
            onClick={() => void runExport('one')}
            className="flex items-center gap-1 rounded bg-kst-primary px-3 py-1 text-xs font-semibold text-black disabled:opacity-40"
          >
            <Download size={14} /> Export
          </button>
          <button
            type="button"
            disabled={filledCount === 0 || exporting}
            onClick={() => void runExport('all')}
            className="rounded bg-kst-surface-alt px-3 py-1 text-xs font-semibold text-kst-text disabled:opacity-40"
          >
            All ({formatWhole(filledCount)})
          </button>
        </div>
      </header>

      <div className="flex min-h-0 flex-1">
        {/* Gallery */}
        <aside className="relative flex w-56 shrink-0 flex-col border-r border-kst-border p-3">
          <div className="mb-2 flex items-center justify-between">
            <span className={sectionTitle}>Gallery ({gallery.length})</span>
            <button type="button" onClick={() => void upload()} className="flex items-center gap-1 text-xs text-kst-primary">
              <Upload size={12} /> Upload
            </button>
          </div>
          {gallery.length === 0 ? (
            <button
              type="button"
              onClick={() => void upload()}
              className="flex flex-1 flex-col items-center justify-center gap-1 rounded-lg border-2 border-dashed border-kst-border text-xs text-kst-text-dim"
            >
              <Upload size={20} />
              <span>Upload Screenshots</span>
              <span className="text-kst-text-muted">or drag &amp; drop</span>
            </button>
          ) : (
            <div className="grid min-h-0 grid-cols-2 gap-2 overflow-y-auto">
              {gallery.map((path) => {
                const isAssigned = assigned.has(path);
                return (
                  <div key={path} data-gallery-tile={path} className="relative">
                    <button
                      type="button"
                      disabled={isAssigned}
                      onClick={() => updateSlide(selected, { filePath: path })}
                      className={`block w-full overflow-hidden rounded border border-kst-border ${isAssigned ? 'opacity-40' : ''}`}
                    >
                      <img src={convertFileSrc(path)} alt="" className="aspect-[9/16] w-full object-cover" onError={(e) => (e.currentTarget.style.visibility = 'hidden')} />
                      <span className="block truncate px-1 text-[10px] text-kst-text-dim">
                        {isAssigned ? 'Assigned' : 'Click to assign'}
                      </span>
                    </button>
                    {isAssigned && <Check size={14} className="absolute left-1 top-1 text-kst-primary" />}
                    <button
                      type="button"
                      aria-label="Remove image"
                      onClick={() => removeImage(path)}
                      className="absolute right-1 top-1 rounded bg-black/70 p-0.5 text-white"
                    >
                      <X size={10} />
                    </button>
                  </div>
                );
              })}
            </div>
          )}
          {gallery.length > 0 && unassigned.length > 0 && (
            <button
              type="button"
              onClick={() => setSlides((list) => autoAssign(gallery, list))}
              className="mt-2 rounded bg-kst-surface-alt px-2 py-1 text-xs text-kst-text"
            >
              Auto-assign {unassigned.length} to empty slots
            </button>
          )}
          {dragOver && (
            <div className="absolute inset-0 flex items-center justify-center bg-kst-primary/10 text-sm font-semibold text-kst-primary ring-2 ring-kst-primary">
              Drop screenshots
            </div>
          )}
        </aside>

        {/* Carousel and stage */}
        <section className="flex min-w-0 flex-1 flex-col items-center overflow-auto p-3">
          <div className="mb-3 flex flex-wrap justify-center gap-2" data-carousel>
            {slides.map((s, i) => (
              <div key={s.id} className="flex flex-col items-center gap-1">
                <div
                  role="button"
                  tabIndex={0}
                  aria-label={`Slide ${i + 1}`}
                  onClick={() => setSelected(i)}
                  onKeyDown={(e) => e.key === 'Enter' && setSelected(i)}
                  className={`relative cursor-pointer overflow-hidden rounded ring-2 ${i === selected ? 'ring-kst-primary' : 'ring-transparent'}`}
                  style={{ width: 80, height: (80 * mode.height) / mode.width }}
                >
                  <div className="pointer-events-none origin-top-left" style={{ transform: 'scale(0.25)' }}>
                    <SlidePreview slide={s} template={findTemplate(s.templateId, customTemplates)} index={i} width={320} {...previewCommon} />
                  </div>
                  {!s.filePath && (
                    <span className="absolute inset-0 flex items-center justify-center text-lg font-bold text-white/50">{i + 1}</span>
                  )}
                  {s.filePath && (
                    <button
                      type="button"
                      aria-label={`Clear slide ${i + 1}`}
                      onClick={(e) => {
                        e.stopPropagation();
                        updateSlide(i, { filePath: '' });
                      }}
                      className="absolute right-0.5 top-0.5 rounded bg-black/70 p-0.5 text-white"
                    >
                      <X size={10} />
                    </button>
                  )}
                </div>
                <div className="flex items-center gap-1 text-[10px] text-kst-text-dim">
                  <button
                    type="button"
                    aria-label={`Move slide ${i + 1} left`}
                    disabled={i === 0}
                    onClick={() => moveAndSelect(i, -1)}
                    className="disabled:opacity-30"
                  >
                    <ChevronLeft size={12} />
                  </button>
                  {i + 1}
                  <button
                    type="button"
                    aria-label={`Move slide ${i + 1} right`}
                    disabled={i === slides.length - 1}
                    onClick={() => moveAndSelect(i, 1)}
                    className="disabled:opacity-30"
                  >
                    <ChevronRight size={12} />
                  </button>
                </div>
              </div>
            ))}
          </div>
          <div className="relative">
            <SlidePreview
              slide={slide}
              template={selectedTemplate}
              index={selected}
              width={stageWidth}
              {...previewCommon}
              headlineColor={headlineColor}
              subtitleColor={subtitleColor}
              tilt={tilt}
              interactive
              onLayoutChange={setLayout}
            />
            {!slide.filePath && (
              <p className="mt-2 text-center text-xs text-kst-text-dim">
                Select a screenshot from the gallery to assign to slide {formatWhole(selected + 1)}
              </p>
            )}
          </div>
        </section>

        {/* Controls */}
        <aside className="w-80 shrink-0 space-y-4 overflow-y-auto border-l border-kst-border p-3">
          {mode.id === 'phone' && (
            <div className="space-y-1">
              <div className={sectionTitle}>Device</div>
              <div className="flex flex-wrap gap-1">
                {phoneFrames.map((f) => (
                  <button key={f.id} type="button" className={chip(f.id === phoneFrameId)} onClick={() => setPhoneFrameId(f.id)}>
                    {f.name}
                  </button>
                ))}
              </div>
            </div>
          )}

          <div className="space-y-1">
            <div className="flex items-center justify-between">
              <span className={sectionTitle}>Size (Slide {formatWhole(selected + 1)})</span>
              <button type="button" className="text-[11px] text-kst-primary" onClick={() => setLayout(defaultElementLayout())}>
                Reset
              </button>
            </div>
            {(['device', 'headline', 'subtitle'] as const).map((element) => (
              <label key={element} className="flex items-center gap-2 text-xs text-kst-text-dim">
                <span className="w-16">{element === 'device' ? 'Device' : element === 'headline' ? 'Headline' : 'Subtitle'}</span>
                <input
                  type="range"
                  aria-label={`${element} scale`}
                  min={scaleMin}
                  max={scaleMax}
                  step={scaleStep}
                  value={slide.layout[element].scale}
                  onChange={(e) => setScale(element, Number(e.target.value))}
                  className="flex-1"
                />
                <span className="w-10 text-right font-mono">{formatWhole(slide.layout[element].scale * 100)}%</span>
              </label>
            ))}
            <p className="text-[10px] text-kst-text-muted">Drag elements in preview — per-slide</p>
          </div>

          <div className="space-y-1">
            <div className={sectionTitle}>Tilt</div>
            <div className="flex gap-1">
              {(['none', 'left', 'right'] as const).map((t) => (
                <button key={t} type="button" className={chip(tilt === t)} onClick={() => setTilt(t)}>
                  {t === 'none' ? 'Flat' : t === 'left' ? 'Left' : 'Right'}
                </button>
              ))}
            </div>
          </div>

          <div className="space-y-1">
            <div className={sectionTitle}>Templates</div>
            <p className="text-[10px] text-kst-text-muted">Apply a themed layout sequence across all 8 slides</p>
            <div className="grid grid-cols-1 gap-1">
              {templateSets.map((set) => (
                <button
                  key={set.id}
                  type="button"
                  aria-pressed={activeSet?.id === set.id}
                  onClick={() => setSlides((list) => list.map((s, i) => ({ ...s, templateId: set.sequence[i] ?? s.templateId })))}
                  className={`rounded border px-2 py-1 text-left text-xs ${activeSet?.id === set.id ? 'border-kst-primary text-kst-text' : 'border-kst-border text-kst-text-dim'}`}
                >
                  <div className="font-semibold">{set.name}</div>
                  <div className="text-[10px] text-kst-text-muted">{set.description}</div>
                </button>
              ))}
            </div>
          </div>

          <div className="space-y-1">
            <div className="flex items-center justify-between">
              <span className={sectionTitle}>
                Theme · Slide {formatWhole(selected + 1)} • {layoutName(selectedTemplate.layoutStyle)}
              </span>
              <button
                type="button"
                className="text-[11px] text-kst-primary"
                onClick={() => setSlides((list) => list.map((s) => ({ ...s, templateId: slide.templateId })))}
              >
                Apply All
              </button>
            </div>
            {templateCategories.map((category) => {
              const isOpen = openCategories[category.id] ?? true;
              const holdsSelected = category.templates.some((t) => t.id === slide.templateId);
              return (
                <div key={category.id}>
                  <button
                    type="button"
                    onClick={() => setOpenCategories((o) => ({ ...o, [category.id]: !isOpen }))}
                    className="flex w-full items-center gap-1 text-left text-xs text-kst-text"
                  >
                    <ChevronDown size={12} className={isOpen ? '' : '-rotate-90'} />
                    {category.name}
                    {holdsSelected && <span className="h-1.5 w-1.5 rounded-full bg-kst-primary" />}
                    <span className="ml-auto text-kst-text-muted">{category.templates.length}</span>
                  </button>
                  {isOpen && (
                    <div className="mt-1 grid grid-cols-5 gap-1">
                      {category.templates.map((t) => (
                        <TemplateCard key={t.id} template={t} chosen={t.id === slide.templateId} onPick={() => updateSlide(selected, { templateId: t.id })} />
                      ))}
                    </div>
                  )}
                </div>
              );
            })}
            {customTemplates.length > 0 && (
              <div>
                <div className="text-xs text-kst-text">Custom</div>
                <div className="mt-1 grid grid-cols-5 gap-1">
                  {customTemplates.map((t) => (
                    <div key={t.id} className="group relative">
                      <TemplateCard template={t} chosen={t.id === slide.templateId} onPick={() => updateSlide(selected, { templateId: t.id })} />
                      <div className="absolute inset-x-0 top-0 hidden justify-between group-hover:flex">
                        <button
                          type="button"
                          className="rounded bg-black/80 px-1 text-[9px] text-white"
                          onClick={() => {
                            setEditing(t);
                            setEditorOpen(true);
                          }}
                        >
                          Edit
                        </button>
                        <button type="button" className="rounded bg-black/80 px-1 text-[9px] text-red-300" onClick={() => deleteTemplate(t)}>
                          Del
                        </button>
                      </div>
                    </div>
                  ))}
                </div>
              </div>
            )}
            <button
              type="button"
              className="rounded bg-kst-surface-alt px-2 py-1 text-xs text-kst-text"
              onClick={() => {
                setEditing(null);
                setEditorOpen((o) => !o);
              }}
            >
              {editorOpen ? 'Cancel' : 'Create'}
            </button>
            {templateReadProblem !== null && (
              <ReadFailure
                text={`Custom templates could not be read: ${templateReadProblem}. Saving a template keeps the stored text under ${customTemplatesBackupKey} first.`}
                onRetry={readTemplates}
              />
            )}
            {templateError && (
              <p role="alert" className="text-[11px] text-red-400">
                {templateError}
              </p>
            )}
            {templateNote && (
              <p role="status" className="text-[11px] text-kst-text-dim">
                {templateNote}
              </p>
            )}
            {editorOpen && (
              <CustomTemplateEditor
                key={editing?.id ?? 'new'}
                editing={editing}
                onSave={saveTemplate}
                onCancel={() => {
                  setEditorOpen(false);
                  setEditing(null);
                }}
              />
            )}
          </div>

          <div className="space-y-1">
            <div className={sectionTitle}>Text</div>
            <label className="block text-[11px] text-kst-text-dim">
              Headline
              <input
                value={slide.headline}
                onChange={(e) => updateSlide(selected, { headline: e.target.value })}
                className="mt-0.5 w-full rounded border border-kst-border bg-kst-bg px-2 py-1 text-xs text-kst-text"
              />
            </label>
            <label className="block text-[11px] text-kst-text-dim">
              Subtitle
              <input
                value={slide.subtitle}
                onChange={(e) => updateSlide(selected, { subtitle: e.target.value })}
                className="mt-0.5 w-full rounded border border-kst-border bg-kst-bg px-2 py-1 text-xs text-kst-text"
              />
            </label>
            <div className="flex items-center gap-1 text-[11px] text-kst-text-dim">
              Font
              {headlineFonts.map((font) => (
                <button key={font} type="button" className={chip(font === headlineFont)} style={{ fontFamily: `"${font}", sans-serif` }} onClick={() => setHeadlineFont(font)}>
                  {font}
                </button>
              ))}
            </div>
            <div className="flex items-center gap-1 text-[11px] text-kst-text-dim">
              Style
              {textStyles.map((s) => (
                <button key={s.id} type="button" className={chip(s.id === textStyle)} onClick={() => setTextStyle(s.id)}>
                  {s.label}
                </button>
              ))}
            </div>
          </div>

          <div className="space-y-1">
            <div className="flex items-center justify-between">
              <span className={sectionTitle}>Colors</span>
              {(headlineColor || subtitleColor) && (
                <button
                  type="button"
                  className="text-[11px] text-kst-primary"
                  onClick={() => {
                    setHeadlineColor('');
                    setSubtitleColor('');
                  }}
                >
                  Reset
                </button>
              )}
            </div>
            <div className="flex gap-3">
              <label className="flex items-center gap-1 text-[11px] text-kst-text-dim">
                Head
                <input
                  type="color"
                  aria-label="Headline colour"
                  value={hexForPicker(headlineColor || selectedTemplate.headlineColor)}
                  onChange={(e) => setHeadlineColor(e.target.value)}
                  className="h-6 w-8"
                />
              </label>
              <label className="flex items-center gap-1 text-[11px] text-kst-text-dim">
                Sub
                <input
                  type="color"
                  aria-label="Subtitle colour"
                  value={hexForPicker(subtitleColor || '#ffffff')}
                  onChange={(e) => setSubtitleColor(e.target.value)}
                  className="h-6 w-8"
                />
              </label>
            </div>
          </div>

          <ScreenshotIntelPanel
            headlines={slides.map((s) => s.headline)}
            subtitles={slides.map((s) => s.subtitle)}
            onSetHeadline={(i, text) => updateSlide(i, { headline: text })}
            onSetSubtitle={(i, text) => updateSlide(i, { subtitle: text })}
          />

          <div className="space-y-1 text-[11px] text-kst-text-dim">
            <div className={sectionTitle}>How It Works</div>
            <ol className="list-decimal space-y-0.5 pl-4">
              <li>Upload screenshots to the gallery (left)</li>
              <li>Click a gallery image to assign it to the selected slide</li>
              <li>Pick a theme &amp; customize text for each slide</li>
              <li>Export individual or all slides</li>
            </ol>
            <p>
              Recommended order: <span className="text-kst-text">Billboard → Split A → Split B → Workflow → Proof</span>
            </p>
          </div>
        </aside>
      </div>
    </div>
  );

  function moveAndSelect(index: number, direction: -1 | 1) {
    const moved = moveSlide(slides, index, direction);
    setSlides(moved.slides);
    setSelected(moved.selected);
  }
}

function hexForPicker(colour: string): string {
  if (/^#[0-9a-f]{6}/i.test(colour)) return colour.slice(0, 7);
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(colour);
  return short ? `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}` : '#ffffff';
}

function TemplateCard({ template, chosen, onPick }: { template: ScreenshotTemplate; chosen: boolean; onPick: () => void }) {
  return (
    <button type="button" title={template.name} onClick={onPick} data-template-card={template.id} className="flex flex-col items-center">
      <span
        className={`relative block h-12 w-full overflow-hidden rounded ring-2 ${chosen ? 'ring-kst-primary' : 'ring-transparent'}`}
        style={{ background: gradientBackground(template) }}
      >
        <span className="absolute left-1 right-3 top-1 h-0.5 rounded" style={{ background: template.headlineColor }} />
        <span className="absolute bottom-0 left-1/2 h-7 w-3 -translate-x-1/2 rounded-t-sm" style={{ background: template.phoneFrame === 'dark' ? '#111' : '#d6d6d6' }} />
      </span>
      <span className="mt-0.5 w-full truncate text-[9px] text-kst-text-dim">{template.name}</span>
    </button>
  );
}
