import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  applyTemplateChanges,
  buildCustomTemplate,
  builtInTemplates,
  createDefaultSlides,
  customTemplatesKey,
  findTemplate,
  gradientBackground,
  loadCustomTemplates,
  storeTemplateChanges,
  templateSets,
  type ScreenshotTemplate,
} from './templates';

const valid: ScreenshotTemplate = {
  id: 'custom-1',
  name: 'Mine',
  stops: [
    { offset: 0, color: '#ff0000' },
    { offset: 1, color: '#00ff00' },
  ],
  css: 'linear-gradient(160deg,#ff0000 0%,#00ff00 100%)',
  headlineColor: '#ffffff',
  subtitleColor: '#ffffffcc',
  phoneFrame: 'dark',
  layoutStyle: 'proof',
  accentColor: '#00FFAA',
  isCustom: true,
  futureKey: { kept: true },
};

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('custom template storage', () => {
  it.each([
    ['absent', null],
    ['not json', 'not json'],
    ['an object', '{}'],
  ])('reads %s as no templates', (_label, stored) => {
    if (stored !== null) localStorage.setItem(customTemplatesKey, stored);
    expect(loadCustomTemplates()).toEqual([]);
  });

  it('leaves out records the validator refuses and keeps unknown keys of the rest', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem(
      customTemplatesKey,
      JSON.stringify([
        valid,
        { id: 5 },
        { ...valid, id: 'custom-2', css: 'url(https://x.test/a.png)' },
        { ...valid, id: 'custom-3', headlineColor: 'notacolour' },
        { ...valid, id: 'bill-navy' },
        { ...valid, name: 'Second of the same id' },
      ]),
    );
    expect(loadCustomTemplates()).toEqual([valid]);
  });

  it('throws the refusal of a full storage and writes nothing', () => {
    localStorage.setItem(customTemplatesKey, JSON.stringify([valid]));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    expect(() => storeTemplateChanges([{ remove: valid.id }])).toThrow('The quota has been exceeded.');
    expect(loadCustomTemplates()).toEqual([valid]);
  });

  it('replaces an edited template in place and appends a new one', () => {
    const a = buildCustomTemplate(fields('A'), null, 1);
    const b = buildCustomTemplate(fields('B'), null, 2);
    storeTemplateChanges([{ save: a }, { save: b }]);
    const b2 = buildCustomTemplate({ ...fields('B2'), bgImage: '/tmp/bg.png' }, b, 99);
    const c = buildCustomTemplate(fields('C'), null, 3);
    storeTemplateChanges([{ save: b2 }, { save: c }]);
    const stored = loadCustomTemplates();
    expect(stored.map((t) => [t.id, t.name])).toEqual([
      ['custom-1', 'A'],
      ['custom-2', 'B2'],
      ['custom-3', 'C'],
    ]);
    expect(stored[1].bgImage).toBe('/tmp/bg.png');
    expect(stored[0]).not.toHaveProperty('bgImage');
    expect(stored[0].css).toBe('linear-gradient(160deg,#ff6b6b 0%,#f0932b 100%)');
  });

  it('changes only the records it names, keeping what it cannot draw and what it does not know', () => {
    const stored: unknown[] = [{ id: 5 }, 'junk', { ...valid, id: 'custom-bad', headlineColor: 'inherit' }, valid];
    const edited = { ...valid, name: 'Edited' };
    const added = { ...valid, id: 'custom-3' };
    expect(applyTemplateChanges(stored, [{ save: edited }, { save: added }, { remove: 'custom-bad' }])).toEqual([
      { id: 5 },
      'junk',
      edited,
      added,
    ]);
  });
});

describe('preview background', () => {
  it.each([
    ['a built-in, as its own CSS text', builtInTemplates[0], builtInTemplates[0].css],
    ['a custom template', valid, valid.css],
    [
      'a stored text with an image in it',
      { ...valid, css: 'linear-gradient(160deg,#ff0000 0%,#00ff00 100%),u\\72l(https://x.test/a.png)' },
      valid.css,
    ],
    ['no angle', { ...valid, css: 'image-set("https://x.test/a.png" 1x)' }, valid.css],
  ])('of %s is drawn from the stops', (_label, template, expected) => {
    expect(gradientBackground(template)).toBe(expected);
  });
});

function fields(name: string) {
  return {
    name: `  ${name} `,
    color1: '#ff6b6b',
    color2: '#f0932b',
    headlineColor: '#ffffff',
    subtitleColor: '#ffffffcc',
    accentColor: '#00FFAA',
    phoneFrame: 'dark' as const,
    layoutStyle: 'billboard' as const,
    bgImage: '',
  };
}

describe('built-in data', () => {
  it('has the 25 templates category by category, sets of eight and the Navy Billboard fallback', () => {
    expect(builtInTemplates).toHaveLength(25);
    expect(builtInTemplates.slice(0, 6).map((t) => t.id)).toEqual([
      'bill-navy', 'bill-coral', 'bill-dark', 'bill-mint', 'bill-purple', 'spa-navy',
    ]);
    expect(findTemplate('proof-mint').name).toBe('Mint Proof');
    expect(findTemplate('custom-gone').id).toBe('bill-navy');
    expect(findTemplate('custom-1', [valid]).id).toBe('custom-1');
    expect(templateSets.find((s) => s.id === 'seq-dark')?.sequence).toEqual([
      'bill-dark', 'spa-dark', 'spb-dark', 'work-dark', 'spb-dark', 'spa-dark', 'proof-dark', 'bill-dark',
    ]);
  });

  it('gives every default slide its own layout objects and id', () => {
    const slides = createDefaultSlides(1000);
    slides[0].layout.headline.x = 40;
    expect(slides[1].layout.headline.x).toBe(0);
    expect(createDefaultSlides(1000)[0].layout.headline.x).toBe(0);
    expect(new Set(slides.map((s) => s.layout.device)).size).toBe(8);
    expect(new Set(slides.map((s) => s.id)).size).toBe(8);
    expect(slides[0].id).toMatch(/^slot-1000-\d+$/);
  });
});
