// Where everything of an exported slide goes, as plain numbers. The one tie to a canvas is
// `measure`, so the whole geometry runs (and is tested) without one; `renderSlide` only paints.
import { formatWhole } from '../api/figures';
import { normaliseAccent, type ColourResolver } from './colour';
import type {
  ElementLayout,
  ExportMode,
  GradientStop,
  HeadlineFont,
  LayoutStyle,
  PhoneFrame,
  ScreenshotTemplate,
  TextStyle,
} from './templates';

export type Measure = (text: string, font: string) => number;

export interface SlideInputs {
  slide: { filePath: string; headline: string; subtitle: string };
  template: ScreenshotTemplate;
  headlineFont: HeadlineFont;
  textStyle: TextStyle;
  phoneFrame: PhoneFrame;
  mode: ExportMode;
  layout: ElementLayout;
  /** "" or absent: the template's colour. */
  headlineColor?: string;
  subtitleColor?: string;
  slideIndex: number;
  /** Natural size of the background image once loaded; absent when it could not be loaded. */
  backgroundSize?: { width: number; height: number } | null;
  resolveColour?: ColourResolver;
}

export interface Point {
  x: number;
  y: number;
}

export interface TextBlock {
  lines: string[];
  font: string;
  size: number;
  lineHeight: number;
  x: number;
  y: number;
  align: 'left' | 'center';
  color: string;
}

export interface RoundedRect {
  x: number;
  y: number;
  w: number;
  h: number;
  radius: number;
}

export interface DevicePlan {
  x: number;
  y: number;
  w: number;
  h: number;
  /** Degrees clockwise about the device's centre. */
  rotation: number;
  frameRadius: number;
  bezel: number;
  screenRadius: number;
  frameColor: string;
  edgeColor: string;
  buttonColor: string;
  buttons: RoundedRect[];
  screen: RoundedRect;
  camera: { kind: 'dot'; cx: number; cy: number; r: number; innerR: number } | { kind: 'pill'; rect: RoundedRect } | null;
}

export type BackgroundPlan =
  | { kind: 'image'; path: string; rect: { x: number; y: number; w: number; h: number } | null; fallback: string }
  | { kind: 'gradient'; from: Point; to: Point; stops: GradientStop[] };

export interface SlidePlan {
  width: number;
  height: number;
  style: LayoutStyle;
  background: BackgroundPlan;
  dotGrid: { spacing: number; radius: number; color: string };
  /** Proof: the screenshot faint over the canvas (when there is one), then a veil in any case. */
  proofBackdrop: { screenshotAlpha: number; veilAlpha: number } | null;
  glow: { cx: number; cy: number; r: number; stops: Array<[number, string]> } | null;
  quoteBox: (RoundedRect & { fill: string; stroke: string }) | null;
  headline: TextBlock;
  subtitle: TextBlock;
  quoteMark: { text: string; font: string; x: number; y: number; color: string; alpha: number } | null;
  accentLine: { from: Point; to: Point; width: number; color: string } | null;
  stars: {
    centres: Point[];
    outer: number;
    inner: number;
    color: string;
    label: { text: string; font: string; x: number; y: number };
  } | null;
  step: { cx: number; cy: number; r: number; color: string; label: { text: string; font: string; x: number; y: number } } | null;
  device: DevicePlan;
  chevron: { points: [Point, Point, Point]; color: string; width: number; alpha: number } | null;
  screenshotPath: string;
}

const round = (n: number): number => Math.floor(n + 0.5);

const headlineMultiplier: Record<string, number> = {
  billboard: 1.55,
  'split-a': 1.45,
  'split-b': 1.45,
  proof: 1.3,
  workflow: 1.25,
};

// Letters (with their marks), digits and the underscore: the letter after an apostrophe starts
// a run too, and a word starting with "ü" is capitalised like any other.
const wordRun = /[\p{L}\p{M}\p{N}_]+/gu;

export function styleHeadline(text: string, style: TextStyle): string {
  if (style === 'uppercase') return text.toUpperCase();
  if (style === 'capitalize') {
    return text.replace(wordRun, (run) => {
      const [first, ...rest] = Array.from(run);
      return first.toUpperCase() + rest.join('');
    });
  }
  return text;
}

/** Greedy lines of `text` no wider than `width`; a word wider than that stands alone. */
export function wrapLines(text: string, width: number, font: string, measure: Measure): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(' ')) {
    const candidate = line === '' ? word : `${line} ${word}`;
    if (line !== '' && measure(candidate, font) > width) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line !== '') lines.push(line);
  return lines;
}

export function headlineFontText(family: HeadlineFont, size: number): string {
  return `800 ${size}px "${family}", sans-serif`;
}

export function subtitleFontText(size: number, italic: boolean): string {
  return `${italic ? 'italic ' : ''}500 ${size}px "Inter", sans-serif`;
}

export function labelFontText(size: number): string {
  return `700 ${size}px "Inter", sans-serif`;
}

/** Destination of an image scaled to cover the canvas, centred. */
export function coverRect(
  imageWidth: number,
  imageHeight: number,
  width: number,
  height: number,
): { x: number; y: number; w: number; h: number } {
  if (imageWidth / imageHeight > width / height) {
    const w = (imageWidth * height) / imageHeight;
    return { x: (width - w) / 2, y: 0, w, h: height };
  }
  const h = (imageHeight * width) / imageWidth;
  return { x: 0, y: (height - h) / 2, w: width, h };
}

export function computeSlideLayout(inputs: SlideInputs, measure: Measure): SlidePlan {
  const { template, mode, layout, phoneFrame } = inputs;
  const W = mode.width;
  const H = mode.height;
  const style: LayoutStyle = template.layoutStyle ?? 'billboard';
  const phone = mode.id === 'phone';
  const dark = template.phoneFrame === 'dark';
  const aspect = phone ? phoneFrame.aspect : mode.deviceAspect;
  const F = round(W * mode.framePct);
  const isProof = style === 'proof';
  const isSplit = style === 'split-a' || style === 'split-b';
  const accent = (fallback: string) => normaliseAccent(template.accentColor, fallback, inputs.resolveColour);

  // Text sizes and wrapping.
  const base = round(W * 0.067);
  const multiplier = headlineMultiplier[style] ?? 1.25;
  const headlineWrap = (isProof ? 0.78 : 0.82) * W;
  const headlineText = styleHeadline(inputs.slide.headline, inputs.textStyle);
  let headlineSize = round(base * layout.headline.scale * multiplier);
  let headlineLines = wrapLines(headlineText, headlineWrap, headlineFontText(inputs.headlineFont, headlineSize), measure);
  while (headlineLines.length > 3 && headlineSize > 20) {
    headlineSize -= 4;
    headlineLines = wrapLines(headlineText, headlineWrap, headlineFontText(inputs.headlineFont, headlineSize), measure);
  }
  const headlineLineHeight = 1.15 * headlineSize;

  const subtitleWrap = isProof ? 0.85 * headlineWrap : headlineWrap;
  let subtitleSize = round(headlineSize * (isProof ? 0.4 : 0.36) * layout.subtitle.scale);
  let subtitleLines = wrapLines(inputs.slide.subtitle, subtitleWrap, subtitleFontText(subtitleSize, isProof), measure);
  while (subtitleLines.length > 2 && subtitleSize > 12) {
    subtitleSize -= 2;
    subtitleLines = wrapLines(inputs.slide.subtitle, subtitleWrap, subtitleFontText(subtitleSize, isProof), measure);
  }
  const subtitleLineHeight = 1.3 * subtitleSize;
  const U = headlineLines.length * headlineLineHeight;
  const T = subtitleLines.length * subtitleLineHeight;

  const hx = (layout.headline.x / 100) * W;
  const hy = (layout.headline.y / 100) * H;
  const sx = (layout.subtitle.x / 100) * W;
  const sy = (layout.subtitle.y / 100) * H;
  const dx = (layout.device.x / 100) * W;
  const dy = (layout.device.y / 100) * H;

  const z = round(F * layout.device.scale);
  const widthFactor: Record<LayoutStyle, number> = {
    billboard: 0.62,
    'split-a': 0.6,
    'split-b': 0.6,
    workflow: 0.58,
    proof: 0.48,
  };
  const w = round(widthFactor[style] * z);
  const h = round(w / aspect);

  let headlineX: number;
  let headlineY: number;
  let subtitleX: number;
  let subtitleY: number;
  let deviceX: number;
  let deviceY: number;
  let align: 'left' | 'center';
  let accentLine: SlidePlan['accentLine'] = null;
  let quoteBox: SlidePlan['quoteBox'] = null;
  let quoteMark: SlidePlan['quoteMark'] = null;
  let stars: SlidePlan['stars'] = null;

  if (style === 'billboard' || style === 'workflow') {
    const billboard = style === 'billboard';
    align = 'left';
    headlineX = round(0.09 * W) + hx;
    headlineY = round((billboard ? 0.06 : 0.1) * H) + hy;
    subtitleX = headlineX + sx;
    subtitleY = headlineY + U + (billboard ? 14 : 10) + sy;
    deviceX = (W - w) / 2 + dx;
    deviceY = round((billboard ? 0.34 : 0.35) * H) + dy;
    const lineY = subtitleY + T + (billboard ? 16 : 14);
    accentLine = {
      from: { x: headlineX, y: lineY },
      to: { x: headlineX + (billboard ? 55 : 50), y: lineY },
      width: 3,
      color: accent('#ffffff'),
    };
  } else if (isSplit) {
    align = 'center';
    headlineX = round(W / 2) + hx;
    headlineY = round(0.06 * H) + hy;
    subtitleX = round(W / 2) + sx;
    subtitleY = headlineY + U + 12 + sy;
    deviceX = round((style === 'split-a' ? 0.19 : 0.81) * W) - w / 2 + dx;
    deviceY = round(0.3 * H) + dy;
    const lineY = subtitleY + T + 16;
    accentLine = {
      from: { x: round(0.38 * W), y: lineY },
      to: { x: round(0.62 * W), y: lineY },
      width: 2,
      color: accent('#ffffff'),
    };
  } else {
    align = 'center';
    headlineX = round(W / 2) + hx;
    headlineY = round(0.05 * H) + hy;
    const S = round(0.055 * W);
    const starsTop = headlineY + U + round(0.025 * H);
    const starsCentre = starsTop + 0.5 * S;
    const boxTop = starsTop + S + round(0.015 * H) + round(0.01 * H) + sy;
    const p = round(0.04 * W);
    const boxHeight = T + 2 * p + round(0.015 * H);
    subtitleX = round(W / 2) + sx;
    subtitleY = boxTop + p;
    deviceX = (W - w) / 2 + dx;
    deviceY = boxTop + boxHeight + round(0.025 * H) + dy;
    quoteBox = {
      x: round(0.1 * W),
      y: boxTop,
      w: round(0.8 * W),
      h: boxHeight,
      radius: round(0.02 * W),
      fill: 'rgba(255,255,255,0.06)',
      stroke: 'rgba(255,255,255,0.08)',
    };
    const maxWidth = round(0.85 * round(0.78 * W));
    quoteMark = {
      text: '\u201C',
      font: `italic bold ${round(2.2 * subtitleSize)}px Georgia, serif`,
      x: subtitleX - round(0.48 * maxWidth),
      y: subtitleY - round(0.5 * subtitleSize),
      color: accent('#fbbf24'),
      alpha: 0.3,
    };
    const step = 1.3 * S;
    stars = {
      centres: [0, 1, 2, 3, 4].map((k) => ({ x: W / 2 - 2.5 * step + k * step + 0.65 * S, y: starsCentre })),
      outer: 0.5 * S,
      inner: 0.22 * S,
      color: accent('#fbbf24'),
      label: { text: '4.9', font: labelFontText(round(0.9 * S)), x: W / 2 + 3.6 * S, y: starsCentre - 0.3 * S },
    };
  }

  const headline: TextBlock = {
    lines: headlineLines,
    font: headlineFontText(inputs.headlineFont, headlineSize),
    size: headlineSize,
    lineHeight: headlineLineHeight,
    x: headlineX,
    y: headlineY,
    align,
    color: inputs.headlineColor || template.headlineColor,
  };
  const subtitle: TextBlock = {
    lines: subtitleLines,
    font: subtitleFontText(subtitleSize, isProof),
    size: subtitleSize,
    lineHeight: subtitleLineHeight,
    x: subtitleX,
    y: subtitleY,
    align,
    color: inputs.subtitleColor || template.subtitleColor,
  };

  // The device, scaled from the frame's export figures to its drawn width.
  const k = w / F;
  const r0 = phone ? phoneFrame.frameRadius : mode.frameRadius;
  const b0 = phone ? phoneFrame.bezel : mode.bezel;
  const s0 = phone ? phoneFrame.screenRadius : mode.screenRadius;
  const bezel = round(b0 * k);
  const buttonWidth = round(4 * k);
  const cx = deviceX + w / 2;
  let camera: DevicePlan['camera'] = null;
  if (phone && phoneFrame.camera === 'dot') {
    camera = { kind: 'dot', cx, cy: deviceY + bezel + round(18 * k), r: round(7 * k), innerR: round(3 * k) };
  } else if (phone) {
    const pw = round(36 * k);
    camera = {
      kind: 'pill',
      rect: { x: cx - pw / 2, y: deviceY + bezel + round(10 * k), w: pw, h: round(14 * k), radius: round(7 * k) },
    };
  }
  const device: DevicePlan = {
    x: deviceX,
    y: deviceY,
    w,
    h,
    rotation: style === 'billboard' ? 3 : isProof ? 2 : 0,
    frameRadius: round(r0 * k),
    bezel,
    screenRadius: round(s0 * k),
    frameColor: dark ? '#111' : '#d6d6d6',
    edgeColor: dark ? 'rgba(255,255,255,0.08)' : 'rgba(255,255,255,0.7)',
    buttonColor: dark ? '#222' : '#bbb',
    buttons: phone
      ? [
          { x: deviceX + w - 2, y: deviceY + 0.22 * h, w: buttonWidth, h: 0.06 * h, radius: 2 },
          { x: deviceX - 2, y: deviceY + 0.17 * h, w: buttonWidth, h: 0.04 * h, radius: 2 },
          { x: deviceX - 2, y: deviceY + 0.23 * h, w: buttonWidth, h: 0.04 * h, radius: 2 },
        ]
      : [],
    screen: { x: deviceX + bezel, y: deviceY + bezel, w: w - 2 * bezel, h: h - 2 * bezel, radius: round(s0 * k) },
    camera,
  };

  let glow: SlidePlan['glow'] = null;
  let chevron: SlidePlan['chevron'] = null;
  if (isSplit) {
    const glowAccent = accent('#4f8cff');
    glow = {
      cx: (style === 'split-a' ? 0.75 : 0.25) * W,
      cy: 0.45 * H,
      r: 0.6 * W,
      stops: [
        [0, `${glowAccent}18`],
        [0.5, `${glowAccent}08`],
        [1, 'transparent'],
      ],
    };
    const d = style === 'split-a' ? 1 : -1;
    const P = { x: W / 2 + d * round(0.03 * W), y: round(0.94 * H) };
    const s = round(0.02 * W);
    chevron = {
      points: [{ x: P.x - d * s, y: P.y - 0.5 * s }, P, { x: P.x - d * s, y: P.y + 0.5 * s }],
      color: accent('#ffffff'),
      width: 2,
      alpha: 0.25,
    };
  }

  let step: SlidePlan['step'] = null;
  if (style === 'workflow') {
    const r = round(0.04 * W);
    const cy = round(0.055 * H);
    step = {
      cx: round(0.5 * W),
      cy,
      r,
      color: accent('#00FFAA'),
      label: { text: formatWhole(inputs.slideIndex + 1), font: labelFontText(round(1.1 * r)), x: round(0.5 * W), y: cy },
    };
  }

  const background: BackgroundPlan = template.bgImage
    ? {
        kind: 'image',
        path: template.bgImage,
        rect: inputs.backgroundSize
          ? coverRect(inputs.backgroundSize.width, inputs.backgroundSize.height, W, H)
          : null,
        fallback: '#111',
      }
    : { kind: 'gradient', from: { x: 0, y: 0 }, to: { x: 0.5 * W, y: H }, stops: template.stops };

  return {
    width: W,
    height: H,
    style,
    background,
    dotGrid: { spacing: 32, radius: 1, color: 'rgba(255,255,255,0.015)' },
    proofBackdrop: isProof ? { screenshotAlpha: 0.12, veilAlpha: 0.3 } : null,
    glow,
    quoteBox,
    headline,
    subtitle,
    quoteMark,
    accentLine,
    stars,
    step,
    device,
    chevron,
    screenshotPath: inputs.slide.filePath,
  };
}

/** The fonts a plan draws with and the texts drawn in each, for loading them before measuring. */
export function fontsToLoad(
  inputs: Pick<SlideInputs, 'slide' | 'template' | 'headlineFont' | 'textStyle'>,
): Array<{ font: string; text: string }> {
  const style = inputs.template.layoutStyle ?? 'billboard';
  const needs = [
    { font: headlineFontText(inputs.headlineFont, 16), text: styleHeadline(inputs.slide.headline, inputs.textStyle) },
    { font: subtitleFontText(16, style === 'proof'), text: inputs.slide.subtitle },
  ];
  if (style === 'proof') needs.push({ font: labelFontText(16), text: '4.9' });
  if (style === 'workflow') needs.push({ font: labelFontText(16), text: '0123456789' });
  return needs.filter((n) => n.text.trim() !== '');
}
