import { describe, expect, it } from 'vitest';
import { autoAssign, moveSlide, removeFromGallery } from './studioState';
import { createDefaultSlides, type Slide } from './templates';

/** Eight slides showing the given paths by position ('' for none). */
function slidesWith(paths: string[]): Slide[] {
  return createDefaultSlides(1).map((s, i) => ({ ...s, filePath: paths[i] ?? '' }));
}
const pathsOf = (slides: Slide[]) => slides.map((s) => s.filePath);

describe('removeFromGallery', () => {
  it.each<[string, string[], string[], string, string[], string[]]>([
    ['an image two slides show', ['a', 'b'], ['a', '', 'a', 'b'], 'a', ['b'], ['', '', '', 'b']],
    ['an image no slide shows', ['a', 'b'], ['b'], 'a', ['b'], ['b']],
    ['a path not in the gallery', ['a'], ['a'], 'z', ['a'], ['a']],
    ['the last image', ['a'], ['', '', '', '', '', '', '', 'a'], 'a', [], []],
  ])('%s', (_label, gallery, shown, path, galleryAfter, shownAfter) => {
    const slides = slidesWith(shown);
    const next = removeFromGallery(gallery, slides, path);
    expect(next.gallery).toEqual(galleryAfter);
    expect(pathsOf(next.slides)).toEqual(pathsOf(slidesWith(shownAfter)));
    // The texts, templates and ids of the slides stay.
    expect(next.slides.map((s) => [s.id, s.headline, s.templateId])).toEqual(slides.map((s) => [s.id, s.headline, s.templateId]));
  });
});

describe('autoAssign', () => {
  it.each<[string, string[], string[], string[]]>([
    ['three free images on five empty slides', ['1', '2', '3', '4', '5', '6'], ['', '4', '5', '', '6', '', '', ''], ['1', '4', '5', '2', '6', '3', '', '']],
    ['more images than empty slides', ['a', 'b', 'c'], ['x', 'x', 'x', 'x', 'x', 'x', '', 'x'], ['x', 'x', 'x', 'x', 'x', 'x', 'a', 'x']],
    ['images already assigned are not given twice', ['a', 'b'], ['b', '', 'a'], ['b', '', 'a']],
    ['in gallery order', ['c', 'a', 'b'], [], ['c', 'a', 'b', '', '', '', '', '']],
    ['an empty gallery', [], ['', 'q'], ['', 'q']],
  ])('%s', (_label, gallery, shown, expected) => {
    expect(pathsOf(autoAssign(gallery, slidesWith(shown)))).toEqual(pathsOf(slidesWith(expected)));
  });
});

describe('moveSlide', () => {
  it.each<[string, number, -1 | 1, number[], number]>([
    ['slide 3 right swaps 3 and 4', 2, 1, [0, 1, 3, 2, 4, 5, 6, 7], 3],
    ['slide 3 left swaps 2 and 3', 2, -1, [0, 2, 1, 3, 4, 5, 6, 7], 1],
    ['slide 1 left stays', 0, -1, [0, 1, 2, 3, 4, 5, 6, 7], 0],
    ['slide 8 right stays', 7, 1, [0, 1, 2, 3, 4, 5, 6, 7], 7],
    ['slide 8 left swaps 7 and 8', 7, -1, [0, 1, 2, 3, 4, 5, 7, 6], 6],
  ])('%s', (_label, index, direction, order, selected) => {
    const slides = slidesWith([]);
    const before = [...slides];
    const moved = moveSlide(slides, index, direction);
    expect(moved.slides.map((s) => before.indexOf(s))).toEqual(order);
    expect(moved.selected).toBe(selected);
    // The page's own list is left as it was.
    expect(slides.every((s, i) => s === before[i])).toBe(true);
  });
});
