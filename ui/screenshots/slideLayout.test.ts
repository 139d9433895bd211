import { describe, expect, it } from 'vitest';
import { normaliseAccent } from './colour';
import { computeSlideLayout, styleHeadline, wrapLines, type Measure, type SlideInputs } from './slideLayout';
import {
  defaultElementLayout,
  findExportMode,
  findPhoneFrame,
  findTemplate,
  type ElementLayout,
  type ScreenshotTemplate,
} from './templates';

// Every character 0.6 × the font size wide.
const measure: Measure = (text, font) => {
  const size = Number(/(\d+(?:\.\d+)?)px/.exec(font)?.[1]);
  return text.length * 0.6 * size;
};

function inputs(over: Partial<SlideInputs> & { templateId?: string } = {}): SlideInputs {
  return {
    slide: { filePath: '', headline: '', subtitle: '' },
    template: findTemplate(over.templateId ?? 'bill-dark'),
    headlineFont: 'Montserrat',
    textStyle: 'none',
    phoneFrame: findPhoneFrame('galaxy-s24-ultra'),
    mode: findExportMode('phone'),
    layout: defaultElementLayout(),
    slideIndex: 0,
    resolveColour: () => null,
    ...over,
  };
}

function layoutWith(change: (l: ElementLayout) => void): ElementLayout {
  const l = defaultElementLayout();
  change(l);
  return l;
}

describe('headline text', () => {
  it.each([
    ["it's a test", 'capitalize', "It'S A Test"],
    ['über alles', 'capitalize', 'Über Alles'],
    ['snake_case 2go', 'capitalize', 'Snake_case 2go'],
    ['über', 'uppercase', 'ÜBER'],
    ['As Typed', 'none', 'As Typed'],
  ] as const)('%s styled %s → %s', (text, style, expected) => {
    expect(styleHeadline(text, style)).toBe(expected);
  });

  it('wraps greedily; an empty text gives no line, a long word stands alone', () => {
    const font = '10px x';
    expect(wrapLines('', 100, font, measure)).toEqual([]);
    expect(wrapLines('aaaa bbbb cccc', 60, font, measure)).toEqual(['aaaa bbbb', 'cccc']);
    expect(wrapLines('aaaaaaaaaaaaaaaaaaaa b', 60, font, measure)).toEqual(['aaaaaaaaaaaaaaaaaaaa', 'b']);
  });

  it('shrinks five long words from 112 to 84 in three lines; the subtitle follows at 30', () => {
    const plan = computeSlideLayout(
      inputs({ slide: { filePath: '', headline: 'abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh', subtitle: 'Short' } }),
      measure,
    );
    expect(plan.headline.size).toBe(84);
    expect(plan.headline.lines).toHaveLength(3);
    expect(plan.subtitle.size).toBe(30);
  });

  it('at scale 0.4 starts at 45 and stops below 21 at 17', () => {
    const words = Array.from({ length: 40 }, () => 'abcdefgh').join(' ');
    const sizes: number[] = [];
    const spy: Measure = (text, font) => {
      const size = Number(/(\d+)px/.exec(font)?.[1]);
      if (font.startsWith('800') && sizes[sizes.length - 1] !== size) sizes.push(size);
      return measure(text, font);
    };
    const plan = computeSlideLayout(
      inputs({ slide: { filePath: '', headline: words, subtitle: '' }, layout: layoutWith((l) => (l.headline.scale = 0.4)) }),
      spy,
    );
    expect(sizes[0]).toBe(45);
    expect(sizes.slice(-2)).toEqual([21, 17]);
    expect(plan.headline.size).toBe(17);
  });
});

describe('geometry', () => {
  it('phone billboard, empty texts', () => {
    const plan = computeSlideLayout(inputs(), measure);
    expect(plan.headline).toMatchObject({ size: 112, x: 97, y: 115, lines: [] });
    expect(plan.subtitle.y).toBe(129);
    const d = plan.device;
    expect([d.w, d.h, d.x, d.y]).toEqual([455, 986, 312.5, 653]);
    expect([d.frameRadius, d.bezel, d.screenRadius]).toEqual([16, 5, 11]);
    expect(d.rotation).toBe(3);
    expect(d.camera).toMatchObject({ kind: 'dot', r: 4, cy: 669, cx: 540 });
    expect(d.buttons).toHaveLength(3);
    expect(plan.accentLine).toMatchObject({ from: { x: 97, y: 145 }, to: { x: 152, y: 145 }, width: 3 });
    expect(plan.background).toMatchObject({ kind: 'gradient', to: { x: 540, y: 1920 } });
  });

  it('7" split-b with the device at x 50 %', () => {
    const plan = computeSlideLayout(
      inputs({ templateId: 'spb-dark', mode: findExportMode('tablet-7'), layout: layoutWith((l) => (l.device.x = 50)) }),
      measure,
    );
    const d = plan.device;
    expect([d.w, d.h, d.x, d.y]).toEqual([562, 937, 1291, 576]);
    expect(d.camera).toBeNull();
    expect(d.buttons).toEqual([]);
    expect(plan.chevron?.points).toEqual([
      { x: 588, y: 1793 },
      { x: 564, y: 1805 },
      { x: 588, y: 1817 },
    ]);
    expect(plan.glow).toMatchObject({ cx: 300, r: 720, stops: [[0, '#00ffaa18'], [0.5, '#00ffaa08'], [1, 'transparent']] });
  });

  it('10" proof with one line each', () => {
    const plan = computeSlideLayout(
      inputs({ templateId: 'proof-dark', mode: findExportMode('tablet-10'), slide: { filePath: '', headline: 'Loved', subtitle: 'Great' } }),
      measure,
    );
    expect(plan.headline.size).toBe(139);
    const xs = plan.stars!.centres.map((c) => Number(c.x.toFixed(1)));
    expect(xs[0]).toBe(571.2);
    expect(xs[4]).toBe(1028.8);
    expect([plan.device.w, plan.device.h]).toEqual([653, 979]);
    expect(plan.device.rotation).toBe(2);
    expect(plan.proofBackdrop).toEqual({ screenshotAlpha: 0.12, veilAlpha: 0.3 });
    // The device sits under the quote box, which holds the subtitle.
    const box = plan.quoteBox!;
    expect(plan.subtitle.y).toBe(box.y + 64);
    expect(plan.device.y).toBe(box.y + box.h + 64);
  });

  it('workflow shows the slide number in the step circle; overrides replace template colours', () => {
    const plan = computeSlideLayout(
      inputs({ templateId: 'work-dark', slideIndex: 2, phoneFrame: findPhoneFrame('pixel-9'), headlineColor: '#123456', subtitleColor: '' }),
      measure,
    );
    expect(plan.step).toMatchObject({ cx: 540, cy: 106, r: 43, color: '#00ffaa', label: { text: '3' } });
    expect(plan.device.camera?.kind).toBe('pill');
    expect(plan.headline.color).toBe('#123456');
    expect(plan.subtitle.color).toBe('rgba(255,255,255,0.55)');
  });

  it('covers the canvas with a background image, cropping the long side equally', () => {
    const template: ScreenshotTemplate = { ...findTemplate('bill-dark'), bgImage: '/tmp/bg.png' };
    const plan = computeSlideLayout(inputs({ template, backgroundSize: { width: 30, height: 10 } }), measure);
    expect(plan.background).toMatchObject({ kind: 'image', rect: { x: -2340, y: 0, w: 5760, h: 1920 } });
    const tall = computeSlideLayout(inputs({ template, backgroundSize: { width: 100, height: 1000 } }), measure);
    expect(tall.background).toMatchObject({ rect: { x: 0, y: -4440, w: 1080, h: 10800 } });
  });
});

describe('accent colours', () => {
  const resolver = (c: string) => (c === 'red' ? '#ff0000' : c === 'rgb(1, 2, 3)' ? 'rgba(1, 2, 3, 0.5)' : null);
  it.each([
    ['#4F8CFF', '#4f8cff'],
    ['#abc', '#aabbcc'],
    ['#abcd', '#aabbcc'],
    ['#11223344', '#112233'],
    ['red', '#ff0000'],
    ['rgb(1, 2, 3)', '#010203'],
    ['#12', '#fbbf24'],
    ['nonsense', '#fbbf24'],
    ['', '#fbbf24'],
    [undefined, '#fbbf24'],
  ])('%s → %s', (value, expected) => {
    expect(normaliseAccent(value, '#fbbf24', resolver)).toBe(expected);
  });

  it('a glow of an unreadable accent uses its default instead of throwing', () => {
    const template = { ...findTemplate('spa-dark'), accentColor: 'hsl(nope)' };
    const plan = computeSlideLayout(inputs({ template }), measure);
    expect(plan.glow?.stops[0][1]).toBe('#4f8cff18');
    expect(plan.chevron?.color).toBe('#ffffff');
  });
});
