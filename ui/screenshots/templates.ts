// The vocabulary slides are built from: layouts, palettes and the built-in templates made from
// them, template sets, device frames, export modes, fonts and text styles, and the eight default
// slides. Only the user's custom templates are stored, in the view's local storage.
import {
  customTemplatesBackupKey,
  customTemplatesKey,
  readStoredTemplates,
  updateCustomTemplates,
  type TemplatesWrite,
} from '../connections/customTemplates';
import { templateProblem } from '../connections/configValidation';

export { customTemplatesBackupKey, customTemplatesKey };

export type LayoutStyle = 'billboard' | 'split-a' | 'split-b' | 'workflow' | 'proof';

export const layouts: ReadonlyArray<{ id: LayoutStyle; name: string }> = [
  { id: 'billboard', name: 'Billboard' },
  { id: 'split-a', name: 'Split Left' },
  { id: 'split-b', name: 'Split Right' },
  { id: 'workflow', name: 'Workflow Step' },
  { id: 'proof', name: 'Social Proof' },
];

export function layoutName(style: string | undefined): string {
  return layouts.find((l) => l.id === style)?.name ?? 'Billboard';
}

export interface GradientStop {
  offset: number;
  color: string;
}

export interface ScreenshotTemplate {
  id: string;
  name: string;
  stops: GradientStop[];
  css: string;
  headlineColor: string;
  subtitleColor: string;
  phoneFrame: 'dark' | 'light';
  layoutStyle?: LayoutStyle;
  accentColor: string;
  bgImage?: string;
  isCustom?: true;
  /** Keys written by newer versions or other tools travel along untouched. */
  [key: string]: unknown;
}

interface Palette {
  id: string;
  label: string;
  stops: [string, string, string];
  angle: number;
  headlineColor: string;
  subtitleColor: string;
  phoneFrame: 'dark' | 'light';
  accentColor: string;
}

const palettes: Palette[] = [
  {
    id: 'navy',
    label: 'Navy',
    stops: ['#0a1628', '#0f2040', '#162d50'],
    angle: 170,
    headlineColor: '#ffffff',
    subtitleColor: 'rgba(255,255,255,0.65)',
    phoneFrame: 'light',
    accentColor: '#4f8cff',
  },
  {
    id: 'coral',
    label: 'Coral',
    stops: ['#ff6b6b', '#ee5a24', '#f0932b'],
    angle: 155,
    headlineColor: '#ffffff',
    subtitleColor: 'rgba(255,255,255,0.8)',
    phoneFrame: 'dark',
    accentColor: '#fff176',
  },
  {
    id: 'dark',
    label: 'Dark',
    stops: ['#0a0a0a', '#111118', '#0a0a0a'],
    angle: 180,
    headlineColor: '#ffffff',
    subtitleColor: 'rgba(255,255,255,0.55)',
    phoneFrame: 'light',
    accentColor: '#00FFAA',
  },
  {
    id: 'mint',
    label: 'Mint',
    stops: ['#021a14', '#042f23', '#064e3b'],
    angle: 170,
    headlineColor: '#00FFAA',
    subtitleColor: 'rgba(0,255,170,0.55)',
    phoneFrame: 'light',
    accentColor: '#00FFAA',
  },
  {
    id: 'purple',
    label: 'Purple',
    stops: ['#0f0520', '#1e0a3e', '#301060'],
    angle: 165,
    headlineColor: '#e0b3ff',
    subtitleColor: 'rgba(224,179,255,0.55)',
    phoneFrame: 'light',
    accentColor: '#a855f7',
  },
];

export interface TemplateCategory {
  id: LayoutStyle;
  name: string;
  templates: ScreenshotTemplate[];
}

const categorySpecs: Array<{ id: LayoutStyle; name: string; prefix: string; suffix: string }> = [
  { id: 'billboard', name: '1. Billboard', prefix: 'bill-', suffix: ' Billboard' },
  { id: 'split-a', name: '2. Split Left', prefix: 'spa-', suffix: ' Split L' },
  { id: 'split-b', name: '3. Split Right', prefix: 'spb-', suffix: ' Split R' },
  { id: 'workflow', name: '4. Workflow', prefix: 'work-', suffix: ' Workflow' },
  { id: 'proof', name: '5. Social Proof', prefix: 'proof-', suffix: ' Proof' },
];

/** `linear-gradient(160deg,#111 0%,#222 100%)`: the one form of every template's gradient text. */
function gradientCss(angle: string | number, stops: ReadonlyArray<GradientStop>): string {
  return `linear-gradient(${angle}deg,${stops.map((s) => `${s.color} ${Math.round(s.offset * 100)}%`).join(',')})`;
}

const paletteStops = (p: Palette): GradientStop[] => p.stops.map((color, i) => ({ offset: i / 2, color }));

function paletteCss(p: Palette): string {
  return gradientCss(p.angle, paletteStops(p));
}

export const templateCategories: ReadonlyArray<TemplateCategory> = categorySpecs.map((c) => ({
  id: c.id,
  name: c.name,
  templates: palettes.map((p) => ({
    id: c.prefix + p.id,
    name: p.label + c.suffix,
    stops: paletteStops(p),
    css: paletteCss(p),
    headlineColor: p.headlineColor,
    subtitleColor: p.subtitleColor,
    phoneFrame: p.phoneFrame,
    layoutStyle: c.id,
    accentColor: p.accentColor,
  })),
}));

export const builtInTemplates: ReadonlyArray<ScreenshotTemplate> = templateCategories.flatMap((c) => c.templates);

/** Drawn wherever a slide names a template that no longer exists. */
export const fallbackTemplate: ScreenshotTemplate = builtInTemplates[0];

export interface TemplateSet {
  id: string;
  name: string;
  description: string;
  sequence: string[];
}

const setSequence = ['bill', 'spa', 'spb', 'work', 'spb', 'spa', 'proof', 'bill'];

export const templateSets: ReadonlyArray<TemplateSet> = palettes.map((p) => ({
  id: `seq-${p.id}`,
  name: `${p.label} Stack`,
  description: `${p.label} palette across all layouts`,
  sequence: setSequence.map((prefix) => `${prefix}-${p.id}`),
}));

export function findTemplate(
  id: string,
  customTemplates: ReadonlyArray<ScreenshotTemplate> = [],
): ScreenshotTemplate {
  return (
    builtInTemplates.find((t) => t.id === id) ?? customTemplates.find((t) => t.id === id) ?? fallbackTemplate
  );
}

export type CameraKind = 'dot' | 'pill';

export interface PhoneFrame {
  id: string;
  name: string;
  previewFrameRadius: string;
  previewScreenRadius: string;
  /** Percent of the device width. */
  previewBezel: number;
  frameRadius: number;
  screenRadius: number;
  bezel: number;
  camera: CameraKind;
  aspect: number;
}

export const phoneFrames: ReadonlyArray<PhoneFrame> = [
  {
    id: 'galaxy-s24-ultra',
    name: 'Galaxy S24 Ultra',
    previewFrameRadius: '3.2%',
    previewScreenRadius: '2.4%',
    previewBezel: 1.1,
    frameRadius: 26,
    screenRadius: 18,
    bezel: 8,
    camera: 'dot',
    aspect: 9 / 19.5,
  },
  {
    id: 'pixel-8-pro',
    name: 'Pixel 8 Pro',
    previewFrameRadius: '5.5%',
    previewScreenRadius: '4.6%',
    previewBezel: 1.3,
    frameRadius: 42,
    screenRadius: 35,
    bezel: 10,
    camera: 'dot',
    aspect: 9 / 19.5,
  },
  {
    id: 'pixel-9',
    name: 'Pixel 9',
    previewFrameRadius: '6.5%',
    previewScreenRadius: '5.6%',
    previewBezel: 1.4,
    frameRadius: 50,
    screenRadius: 43,
    bezel: 11,
    camera: 'pill',
    aspect: 9 / 19.5,
  },
];

export const defaultPhoneFrameId = 'galaxy-s24-ultra';

export function findPhoneFrame(id: string): PhoneFrame {
  return phoneFrames.find((f) => f.id === id) ?? phoneFrames[0];
}

export type ExportModeId = 'phone' | 'tablet-7' | 'tablet-10';

export interface ExportMode {
  id: ExportModeId;
  label: string;
  width: number;
  height: number;
  framePct: number;
  /** Used by the tablets; the phone mode takes its frame's own aspect. */
  deviceAspect: number;
  frameRadius: number;
  screenRadius: number;
  bezel: number;
}

export const exportModes: ReadonlyArray<ExportMode> = [
  { id: 'phone', label: 'Phone', width: 1080, height: 1920, framePct: 0.68, deviceAspect: 9 / 19.5, frameRadius: 0, screenRadius: 0, bezel: 0 },
  { id: 'tablet-7', label: '7" Tablet', width: 1200, height: 1920, framePct: 0.78, deviceAspect: 0.6, frameRadius: 22, screenRadius: 16, bezel: 8 },
  { id: 'tablet-10', label: '10" Tablet', width: 1600, height: 2560, framePct: 0.85, deviceAspect: 0.667, frameRadius: 36, screenRadius: 28, bezel: 14 },
];

export function findExportMode(id: string): ExportMode {
  return exportModes.find((m) => m.id === id) ?? exportModes[0];
}

export type HeadlineFont = 'Montserrat' | 'Oswald' | 'Poppins';
export const headlineFonts: ReadonlyArray<HeadlineFont> = ['Montserrat', 'Oswald', 'Poppins'];

export type TextStyle = 'uppercase' | 'capitalize' | 'none';
export const textStyles: ReadonlyArray<{ id: TextStyle; label: string }> = [
  { id: 'uppercase', label: 'UPPER' },
  { id: 'capitalize', label: 'Title' },
  { id: 'none', label: 'As typed' },
];

export interface ElementPlacement {
  x: number;
  y: number;
  scale: number;
}

export interface ElementLayout {
  device: ElementPlacement;
  headline: ElementPlacement;
  subtitle: ElementPlacement;
}

export type ElementKey = keyof ElementLayout;

export const offsetLimit = 50;
export const scaleMin = 0.4;
export const scaleMax = 1.6;
export const scaleStep = 0.05;

export function defaultElementLayout(): ElementLayout {
  return {
    device: { x: 0, y: 0, scale: 1 },
    headline: { x: 0, y: 0, scale: 1 },
    subtitle: { x: 0, y: 0, scale: 1 },
  };
}

export interface Slide {
  id: string;
  filePath: string;
  headline: string;
  subtitle: string;
  templateId: string;
  layout: ElementLayout;
}

const defaultSlideTexts: ReadonlyArray<{ templateId: string; headline: string; subtitle: string }> = [
  { templateId: 'bill-dark', headline: 'Your Headline', subtitle: 'Add a compelling subtitle' },
  { templateId: 'spa-dark', headline: 'Feature Highlight', subtitle: 'Show what makes your app special' },
  { templateId: 'spb-dark', headline: 'More To Love', subtitle: 'Another key feature to explore' },
  { templateId: 'spa-dark', headline: 'Smart Design', subtitle: 'Thoughtfully crafted for you' },
  { templateId: 'spb-dark', headline: 'Built For You', subtitle: 'Personalized to fit your needs' },
  { templateId: 'work-dark', headline: 'How It Works', subtitle: 'Simple, step by step' },
  { templateId: 'proof-dark', headline: 'Loved By Users', subtitle: 'Join thousands of happy users' },
  { templateId: 'bill-dark', headline: 'Get Started', subtitle: 'Download free today' },
];

export const slideCount = defaultSlideTexts.length;

/** Subtitles the copy audit treats as not written by the user. */
export const defaultSubtitles: ReadonlySet<string> = new Set(defaultSlideTexts.map((s) => s.subtitle));

let slideCounter = 0;

export function newSlideId(now: number = Date.now()): string {
  slideCounter += 1;
  return `slot-${now}-${slideCounter}`;
}

export function createDefaultSlides(now: number = Date.now()): Slide[] {
  return defaultSlideTexts.map((s) => ({
    id: newSlideId(now),
    filePath: '',
    headline: s.headline,
    subtitle: s.subtitle,
    templateId: s.templateId,
    layout: defaultElementLayout(),
  }));
}

// ---------------------------------------------------------------------------------------------
// Custom templates

function copyRecord(value: Record<string, unknown>): ScreenshotTemplate {
  // A structured copy keeps unknown keys while no caller can reach into the stored record.
  return JSON.parse(JSON.stringify(value)) as ScreenshotTemplate;
}

const builtInIds = builtInTemplates.map((t) => t.id);

/**
 * The records of a stored list that can be drawn safely, first of each id. A record the validator
 * refuses (a colour the canvas cannot paint, a CSS text that is no plain gradient, a built-in's
 * id, a missing field, a value nested too deeply to copy) is left out of the page, so one bad
 * import never breaks it; it stays stored.
 */
export function usableTemplates(records: ReadonlyArray<unknown>): ScreenshotTemplate[] {
  const valid: ScreenshotTemplate[] = [];
  for (const entry of records) {
    const problem = templateProblem(entry, { reservedIds: builtInIds });
    if (problem !== null) {
      console.warn('[Kestrava] Custom screenshot template left out:', problem);
      continue;
    }
    const template = copyRecord(entry as Record<string, unknown>);
    if (!valid.some((t) => t.id === template.id)) valid.push(template);
  }
  return valid;
}

/** A change the page made to the custom templates. */
export type TemplateChange = { save: ScreenshotTemplate } | { remove: string };

export interface TemplatesOnPage {
  templates: ScreenshotTemplate[];
  /** Why the stored list could not be read; the templates are then only the changes not stored. */
  unreadable: string | null;
}

/** The stored custom templates the page can draw, with the changes the storage has not taken yet. */
export function loadCustomTemplates(unstored: ReadonlyArray<TemplateChange> = []): TemplatesOnPage {
  const stored = readStoredTemplates();
  return {
    templates: usableTemplates(applyTemplateChanges(stored.records ?? [], unstored)),
    unreadable: stored.records ? null : stored.problem,
  };
}

function idOf(record: unknown): unknown {
  return typeof record === 'object' && record !== null ? (record as { id?: unknown }).id : undefined;
}

/**
 * The stored records with the changes made on them by id: a saved template replaces the record
 * with its id in place or is appended, a removed id goes. Every other record stays as it is
 * stored, with keys this version does not know, and also when the page cannot draw it.
 */
export function applyTemplateChanges(
  records: ReadonlyArray<unknown>,
  changes: ReadonlyArray<TemplateChange>,
): unknown[] {
  let next = [...records];
  for (const change of changes) {
    if ('remove' in change) {
      next = next.filter((r) => idOf(r) !== change.remove);
      continue;
    }
    const index = next.findIndex((r) => idOf(r) === change.save.id);
    if (index < 0) next.push(change.save);
    else next[index] = change.save;
  }
  return next;
}

/**
 * Writes the changes over what is stored now, so templates another page stored since the list
 * was read stay. A stored value that cannot be read is kept under a backup key first (named in
 * the answer). Throws the storage's refusal (full, or not available); nothing is written then.
 */
export function storeTemplateChanges(changes: ReadonlyArray<TemplateChange>): TemplatesWrite {
  return updateCustomTemplates((records) => applyTemplateChanges(records, changes));
}

/** The preview background: the validated stops at the template's angle, never its stored CSS text. */
export function gradientBackground(template: Pick<ScreenshotTemplate, 'css' | 'stops'>): string {
  const angle = /^\s*linear-gradient\(\s*(-?\d{1,3}(?:\.\d+)?)deg\s*,/i.exec(String(template.css))?.[1] ?? '160';
  return gradientCss(angle, template.stops);
}

export interface CustomTemplateFields {
  name: string;
  color1: string;
  color2: string;
  headlineColor: string;
  subtitleColor: string;
  accentColor: string;
  phoneFrame: 'dark' | 'light';
  layoutStyle: LayoutStyle;
  bgImage: string;
}

// Ids this page gave out, stored or not (a change the storage refused stays on the page).
const issuedIds = new Set<string>();

function storedIds(): Set<unknown> {
  return new Set((readStoredTemplates().records ?? []).map(idOf));
}

/**
 * "custom-" and a creation time in milliseconds, moved on by a millisecond while the id is stored
 * already or was given out before: two templates made in one millisecond keep two ids.
 */
export function newCustomTemplateId(now: number, taken: ReadonlySet<unknown> = storedIds()): string {
  let ms = Math.floor(now);
  while (taken.has(`custom-${ms}`) || issuedIds.has(`custom-${ms}`)) ms += 1;
  const id = `custom-${ms}`;
  issuedIds.add(id);
  return id;
}

export function buildCustomTemplate(
  fields: CustomTemplateFields,
  existing: ScreenshotTemplate | null,
  now: number = Date.now(),
): ScreenshotTemplate {
  const stops = [
    { offset: 0, color: fields.color1 },
    { offset: 1, color: fields.color2 },
  ];
  const template: ScreenshotTemplate = {
    ...(existing ?? {}),
    id: existing?.id ?? newCustomTemplateId(now),
    name: fields.name.trim(),
    stops,
    css: gradientCss(160, stops),
    headlineColor: fields.headlineColor,
    subtitleColor: fields.subtitleColor,
    phoneFrame: fields.phoneFrame,
    layoutStyle: fields.layoutStyle,
    accentColor: fields.accentColor,
    isCustom: true,
  };
  if (fields.bgImage) template.bgImage = fields.bgImage;
  else delete template.bgImage;
  return template;
}
