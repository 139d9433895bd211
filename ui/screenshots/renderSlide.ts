// Paints a slide's plan into an off-screen canvas at the store's export size. Every number comes
// from computeSlideLayout; this file only loads what the plan needs and draws it in order.
import { loadLocalImage } from '../shell/asset';
import { computeSlideLayout, fontsToLoad, type DevicePlan, type RoundedRect, type SlideInputs, type SlidePlan } from './slideLayout';

export type LoadedImage = CanvasImageSource & { width: number; height: number };

export interface RenderDeps {
  loadImage(path: string): Promise<LoadedImage>;
  loadFonts(needs: Array<{ font: string; text: string }>): Promise<void>;
  createCanvas(width: number, height: number): HTMLCanvasElement;
}

export const fontLoadFailed = 'A font of the slide could not be loaded';

/**
 * Loads every face the texts need (each subset their characters fall in) before anything is
 * measured: a wrap measured with a fallback face would put the lines in the wrong places. A face
 * that is missing or fails fails the render, so no file is ever written in the wrong font.
 */
export async function loadDocumentFonts(needs: Array<{ font: string; text: string }>): Promise<void> {
  for (const need of needs) {
    let faces: FontFace[];
    try {
      faces = await document.fonts.load(need.font, need.text);
      // Text wholly outside the face's ranges matches no face; the family itself must still exist.
      if (faces.length === 0) faces = await document.fonts.load(need.font, 'A');
    } catch (error) {
      throw new Error(`${fontLoadFailed}: ${need.font} (${String(error)})`);
    }
    if (faces.length === 0) throw new Error(`${fontLoadFailed}: ${need.font}`);
  }
}

/**
 * Loads a local image and has the engine decode it off the page's thread, so drawing it later
 * costs no decoding. An image the engine loads but will not decode ahead is still drawn as
 * loaded (decoded when drawn), exactly as without this step.
 */
export async function loadDecodedImage(path: string): Promise<LoadedImage> {
  const image = await loadLocalImage(path);
  try {
    await image.decode();
  } catch {
    // decoded when drawn instead
  }
  return image;
}

export const defaultRenderDeps: RenderDeps = {
  loadImage: loadLocalImage,
  loadFonts: loadDocumentFonts,
  createCanvas(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  },
};

type Ctx = CanvasRenderingContext2D;

function roundedRect(ctx: Ctx, r: RoundedRect): void {
  const { x, y, w, h } = r;
  const radius = Math.max(0, Math.min(r.radius, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.lineTo(x + w - radius, y);
  ctx.quadraticCurveTo(x + w, y, x + w, y + radius);
  ctx.lineTo(x + w, y + h - radius);
  ctx.quadraticCurveTo(x + w, y + h, x + w - radius, y + h);
  ctx.lineTo(x + radius, y + h);
  ctx.quadraticCurveTo(x, y + h, x, y + h - radius);
  ctx.lineTo(x, y + radius);
  ctx.quadraticCurveTo(x, y, x + radius, y);
  ctx.closePath();
}

function star(ctx: Ctx, cx: number, cy: number, outer: number, inner: number): void {
  ctx.beginPath();
  for (let i = 0; i < 10; i += 1) {
    const angle = (i * 36 * Math.PI) / 180;
    const radius = i % 2 === 0 ? outer : inner;
    const px = cx + radius * Math.sin(angle);
    const py = cy - radius * Math.cos(angle);
    if (i === 0) ctx.moveTo(px, py);
    else ctx.lineTo(px, py);
  }
  ctx.closePath();
  ctx.fill();
}

function drawDevice(ctx: Ctx, d: DevicePlan, screenshot: CanvasImageSource | null): void {
  ctx.save();
  if (d.rotation !== 0) {
    ctx.translate(d.x + d.w / 2, d.y + d.h / 2);
    ctx.rotate((d.rotation * Math.PI) / 180);
    ctx.translate(-(d.x + d.w / 2), -(d.y + d.h / 2));
  }
  const frame: RoundedRect = { x: d.x, y: d.y, w: d.w, h: d.h, radius: d.frameRadius };

  ctx.save();
  ctx.shadowColor = 'rgba(0,0,0,0.45)';
  ctx.shadowBlur = 70;
  ctx.shadowOffsetY = 20;
  ctx.fillStyle = d.frameColor;
  roundedRect(ctx, frame);
  ctx.fill();
  ctx.restore();

  ctx.fillStyle = d.frameColor;
  roundedRect(ctx, frame);
  ctx.fill();
  ctx.strokeStyle = d.edgeColor;
  ctx.lineWidth = 1.5;
  ctx.stroke();

  ctx.fillStyle = d.buttonColor;
  for (const button of d.buttons) {
    roundedRect(ctx, button);
    ctx.fill();
  }

  ctx.save();
  roundedRect(ctx, d.screen);
  ctx.clip();
  ctx.fillStyle = '#000';
  ctx.fillRect(d.screen.x, d.screen.y, d.screen.w, d.screen.h);
  if (screenshot) ctx.drawImage(screenshot, d.screen.x, d.screen.y, d.screen.w, d.screen.h);
  ctx.restore();

  if (d.camera?.kind === 'dot') {
    ctx.fillStyle = '#000';
    ctx.beginPath();
    ctx.arc(d.camera.cx, d.camera.cy, d.camera.r, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = '#1a1a2e';
    ctx.beginPath();
    ctx.arc(d.camera.cx, d.camera.cy, d.camera.innerR, 0, Math.PI * 2);
    ctx.fill();
  } else if (d.camera?.kind === 'pill') {
    ctx.fillStyle = '#000';
    roundedRect(ctx, d.camera.rect);
    ctx.fill();
  }
  ctx.restore();
}

function drawText(ctx: Ctx, block: SlidePlan['headline']): void {
  ctx.font = block.font;
  ctx.fillStyle = block.color;
  ctx.textAlign = block.align;
  ctx.textBaseline = 'top';
  block.lines.forEach((line, i) => ctx.fillText(line, block.x, block.y + i * block.lineHeight));
}

export function paintSlide(
  ctx: Ctx,
  plan: SlidePlan,
  images: { background: CanvasImageSource | null; screenshot: CanvasImageSource | null },
): void {
  const W = plan.width;
  const H = plan.height;

  if (plan.background.kind === 'image') {
    if (images.background && plan.background.rect) {
      const r = plan.background.rect;
      ctx.drawImage(images.background, r.x, r.y, r.w, r.h);
    } else {
      ctx.fillStyle = plan.background.fallback;
      ctx.fillRect(0, 0, W, H);
    }
  } else {
    const g = ctx.createLinearGradient(plan.background.from.x, plan.background.from.y, plan.background.to.x, plan.background.to.y);
    for (const stop of plan.background.stops) g.addColorStop(stop.offset, stop.color);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, W, H);
  }

  // One path for all dots: they never overlap, so one fill paints what a fill per dot would,
  // without thousands of separate fills on a 10-inch canvas.
  ctx.fillStyle = plan.dotGrid.color;
  ctx.beginPath();
  for (let x = 0; x < W; x += plan.dotGrid.spacing) {
    for (let y = 0; y < H; y += plan.dotGrid.spacing) {
      ctx.moveTo(x + plan.dotGrid.radius, y);
      ctx.arc(x, y, plan.dotGrid.radius, 0, Math.PI * 2);
    }
  }
  ctx.fill();

  if (plan.proofBackdrop) {
    if (images.screenshot) {
      ctx.globalAlpha = plan.proofBackdrop.screenshotAlpha;
      ctx.drawImage(images.screenshot, 0, 0, W, H);
    }
    ctx.globalAlpha = plan.proofBackdrop.veilAlpha;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, W, H);
    ctx.globalAlpha = 1;
  }

  if (plan.glow) {
    const g = ctx.createRadialGradient(plan.glow.cx, plan.glow.cy, 0, plan.glow.cx, plan.glow.cy, plan.glow.r);
    for (const [offset, colour] of plan.glow.stops) g.addColorStop(offset, colour);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, W, H);
  }

  if (plan.quoteBox) {
    roundedRect(ctx, plan.quoteBox);
    ctx.fillStyle = plan.quoteBox.fill;
    ctx.fill();
    ctx.strokeStyle = plan.quoteBox.stroke;
    ctx.lineWidth = 1;
    ctx.stroke();
  }

  drawText(ctx, plan.headline);

  if (plan.quoteMark) {
    ctx.save();
    ctx.globalAlpha = plan.quoteMark.alpha;
    ctx.font = plan.quoteMark.font;
    ctx.fillStyle = plan.quoteMark.color;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    ctx.fillText(plan.quoteMark.text, plan.quoteMark.x, plan.quoteMark.y);
    ctx.restore();
  }
  drawText(ctx, plan.subtitle);

  if (plan.accentLine) {
    ctx.strokeStyle = plan.accentLine.color;
    ctx.lineWidth = plan.accentLine.width;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(plan.accentLine.from.x, plan.accentLine.from.y);
    ctx.lineTo(plan.accentLine.to.x, plan.accentLine.to.y);
    ctx.stroke();
  }

  if (plan.stars) {
    ctx.fillStyle = plan.stars.color;
    for (const c of plan.stars.centres) star(ctx, c.x, c.y, plan.stars.outer, plan.stars.inner);
    ctx.font = plan.stars.label.font;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    ctx.fillText(plan.stars.label.text, plan.stars.label.x, plan.stars.label.y);
  }

  if (plan.step) {
    ctx.fillStyle = plan.step.color;
    ctx.beginPath();
    ctx.arc(plan.step.cx, plan.step.cy, plan.step.r, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = '#000';
    ctx.font = plan.step.label.font;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(plan.step.label.text, plan.step.label.x, plan.step.label.y);
  }

  drawDevice(ctx, plan.device, images.screenshot);

  if (plan.chevron) {
    const [a, p, b] = plan.chevron.points;
    ctx.save();
    ctx.globalAlpha = plan.chevron.alpha;
    ctx.strokeStyle = plan.chevron.color;
    ctx.lineWidth = plan.chevron.width;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(a.x, a.y);
    ctx.lineTo(p.x, p.y);
    ctx.lineTo(b.x, b.y);
    ctx.stroke();
    ctx.restore();
  }
}

async function tryLoad(deps: RenderDeps, path: string) {
  if (!path) return null;
  try {
    return await deps.loadImage(path);
  } catch (error) {
    // A missing image never fails the export: the plan has a fill or a black screen for it.
    console.warn('[Kestrava] Screenshot Studio image not loaded:', error);
    return null;
  }
}

/** The slide drawn at its export size. */
export async function renderSlide(
  inputs: Omit<SlideInputs, 'backgroundSize'>,
  deps: RenderDeps = defaultRenderDeps,
): Promise<HTMLCanvasElement> {
  await deps.loadFonts(fontsToLoad(inputs));
  const background = inputs.template.bgImage ? await tryLoad(deps, inputs.template.bgImage) : null;
  const screenshot = await tryLoad(deps, inputs.slide.filePath);
  const canvas = deps.createCanvas(inputs.mode.width, inputs.mode.height);
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('No 2D canvas available');
  const measure = (text: string, font: string) => {
    ctx.font = font;
    return ctx.measureText(text).width;
  };
  const plan = computeSlideLayout(
    { ...inputs, backgroundSize: background ? { width: background.width, height: background.height } : null },
    measure,
  );
  paintSlide(ctx, plan, { background, screenshot });
  return canvas;
}
