// Pure steps of the studio page: the gallery, assignments, slide order, drags and the export
// set. The page holds the state; these say how it changes.
import { screenshotFileName, type ExportJob } from './exportSlides';
import {
  defaultElementLayout,
  findExportMode,
  findPhoneFrame,
  findTemplate,
  offsetLimit,
  type ElementKey,
  type ElementLayout,
  type ExportModeId,
  type HeadlineFont,
  type ScreenshotTemplate,
  type Slide,
  type TextStyle,
} from './templates';

export const imageExtensions = ['png', 'jpg', 'jpeg', 'webp'];
export const imageFilter = { name: 'Images', extensions: imageExtensions };

export function isImagePath(path: string): boolean {
  const dot = path.lastIndexOf('.');
  return dot >= 0 && imageExtensions.includes(path.slice(dot + 1).toLowerCase());
}

/** The gallery with the new paths it lacks appended in their order. */
export function addToGallery(gallery: ReadonlyArray<string>, paths: ReadonlyArray<string>): string[] {
  const next = [...gallery];
  for (const path of paths) if (path && !next.includes(path)) next.push(path);
  return next;
}

export function removeFromGallery(
  gallery: ReadonlyArray<string>,
  slides: ReadonlyArray<Slide>,
  path: string,
): { gallery: string[]; slides: Slide[] } {
  return {
    gallery: gallery.filter((p) => p !== path),
    slides: slides.map((s) => (s.filePath === path ? { ...s, filePath: '' } : s)),
  };
}

export function unassignedPaths(gallery: ReadonlyArray<string>, slides: ReadonlyArray<Slide>): string[] {
  const assigned = new Set(slides.map((s) => s.filePath).filter(Boolean));
  return gallery.filter((p) => !assigned.has(p));
}

/** The unassigned images, in gallery order, on the empty slides in slide order. */
export function autoAssign(gallery: ReadonlyArray<string>, slides: ReadonlyArray<Slide>): Slide[] {
  const free = unassignedPaths(gallery, slides);
  return slides.map((s) => (s.filePath === '' && free.length > 0 ? { ...s, filePath: free.shift() as string } : s));
}

/** Swaps slide `index` with its neighbour; returns the slides and the moved slide's new index. */
export function moveSlide(slides: ReadonlyArray<Slide>, index: number, direction: -1 | 1): { slides: Slide[]; selected: number } {
  const target = index + direction;
  if (target < 0 || target >= slides.length) return { slides: [...slides], selected: index };
  const next = [...slides];
  [next[index], next[target]] = [next[target], next[index]];
  return { slides: next, selected: target };
}

export function clampOffset(value: number): number {
  return Math.max(-offsetLimit, Math.min(offsetLimit, value));
}

/** The element's offset after a drag of (dxPx, dyPx) on a stage of the given size. */
export function draggedLayout(
  layout: ElementLayout,
  element: ElementKey,
  start: { x: number; y: number },
  moved: { dx: number; dy: number },
  stage: { width: number; height: number },
): ElementLayout {
  return {
    ...layout,
    [element]: {
      ...layout[element],
      x: clampOffset(start.x + (moved.dx / stage.width) * 100),
      y: clampOffset(start.y + (moved.dy / stage.height) * 100),
    },
  };
}

export function resetLayout(): ElementLayout {
  return defaultElementLayout();
}

export interface ExportSettings {
  mode: ExportModeId;
  headlineFont: HeadlineFont;
  textStyle: TextStyle;
  phoneFrameId: string;
  headlineColor: string;
  subtitleColor: string;
  customTemplates: ReadonlyArray<ScreenshotTemplate>;
}

function jobFor(slide: Slide, index: number, settings: ExportSettings, fileNumber: number): ExportJob {
  // Deep copies, so a later edit of the page state never reaches a job already queued.
  const copy = JSON.parse(JSON.stringify(slide)) as Slide;
  return {
    inputs: {
      slide: copy,
      template: JSON.parse(JSON.stringify(findTemplate(copy.templateId, settings.customTemplates))),
      headlineFont: settings.headlineFont,
      textStyle: settings.textStyle,
      phoneFrame: findPhoneFrame(settings.phoneFrameId),
      mode: findExportMode(settings.mode),
      layout: copy.layout,
      headlineColor: settings.headlineColor,
      subtitleColor: settings.subtitleColor,
      slideIndex: index,
    },
    fileName: screenshotFileName(fileNumber),
  };
}

export function singleExportJob(slides: ReadonlyArray<Slide>, index: number, settings: ExportSettings): ExportJob | null {
  const slide = slides[index];
  if (!slide || !slide.filePath) return null;
  return jobFor(slide, index, settings, index + 1);
}

/** Every slide with a screenshot, numbered by export count, as the page stands at the click. */
export function exportAllJobs(slides: ReadonlyArray<Slide>, settings: ExportSettings): ExportJob[] {
  const jobs: ExportJob[] = [];
  slides.forEach((slide, index) => {
    if (slide.filePath) jobs.push(jobFor(slide, index, settings, jobs.length + 1));
  });
  return jobs;
}
