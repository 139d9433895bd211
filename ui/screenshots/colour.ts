// The glow appends two hex digits of opacity to the accent, so the accent must be #rrggbb. Custom
// and imported templates may carry any CSS colour (#rgb, rgb(), a name); those are brought to
// six digits here, and a colour nothing can read falls back to the element's own default.

const hex6 = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i;
const hex3 = /^#([0-9a-f])([0-9a-f])([0-9a-f])([0-9a-f])?$/i;

function toHex(n: number): string {
  return Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0');
}

/** What the browser makes of a CSS colour, as #rrggbb or rgb()/rgba() text; null when unreadable. */
export type ColourResolver = (colour: string) => string | null;

let sharedContext: CanvasRenderingContext2D | null | undefined;

function probeContext(): CanvasRenderingContext2D | null {
  if (sharedContext === undefined) {
    try {
      sharedContext = document.createElement('canvas').getContext('2d');
    } catch {
      sharedContext = null;
    }
  }
  return sharedContext;
}

/** Reads a colour through a canvas: a value the canvas refuses leaves either probe in place. */
export function canvasColourResolver(colour: string): string | null {
  const ctx = probeContext();
  if (!ctx) return null;
  ctx.fillStyle = '#010203';
  ctx.fillStyle = colour;
  const first = String(ctx.fillStyle);
  ctx.fillStyle = '#040506';
  ctx.fillStyle = colour;
  const second = String(ctx.fillStyle);
  return first === second ? first : null;
}

function parseResolved(text: string): string | null {
  const six = hex6.exec(text.trim());
  if (six) return `#${six[1].toLowerCase()}`;
  const rgb = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/i.exec(text.trim());
  if (rgb) return `#${toHex(Number(rgb[1]))}${toHex(Number(rgb[2]))}${toHex(Number(rgb[3]))}`;
  return null;
}

/** The accent as #rrggbb (alpha dropped), or `fallback` when it is missing or unusable. */
export function normaliseAccent(
  value: unknown,
  fallback: string,
  resolve: ColourResolver = canvasColourResolver,
): string {
  if (typeof value !== 'string' || value.trim() === '') return fallback;
  const text = value.trim();
  const six = hex6.exec(text);
  if (six) return `#${six[1].toLowerCase()}`;
  const three = hex3.exec(text);
  if (three) return `#${three[1]}${three[1]}${three[2]}${three[2]}${three[3]}${three[3]}`.toLowerCase();
  if (text.startsWith('#')) return fallback;
  const resolved = resolve(text);
  return (resolved && parseResolved(resolved)) ?? fallback;
}

// Keywords that name no colour of their own: those every CSS property takes (a canvas refuses
// them), and currentColor, which takes the text colour of wherever it is painted, so the preview
// would show the page's text colour and the canvas black. CSS keywords ignore case.
const contextKeywords = new Set(['inherit', 'initial', 'unset', 'revert', 'revert-layer', 'currentcolor']);

/**
 * Whether a canvas can paint the colour: a fill or gradient stop it refuses would leave the last
 * fill in place or fail the whole drawing. Where the view has no 2D canvas, the style engine's
 * colour parser decides.
 */
export function isDrawableColour(colour: string): boolean {
  const text = colour.trim();
  if (text === '' || contextKeywords.has(text.toLowerCase())) return false;
  if (probeContext()) return canvasColourResolver(text) !== null;
  const probe = document.createElement('span').style;
  probe.color = text;
  return probe.color !== '';
}
