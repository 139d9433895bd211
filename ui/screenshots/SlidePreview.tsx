// The on-screen slide: the export's own plan, scaled to the preview width and laid out in markup,
// so what the user arranges is where the export puts it. The stage version can be dragged.
import { memo, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { ImageIcon } from 'lucide-react';
import { convertFileSrc } from '../shell/asset';
import { computeSlideLayout, type Measure, type SlidePlan, type TextBlock } from './slideLayout';
import { draggedLayout } from './studioState';
import { gradientBackground } from './templates';
import type {
  ElementKey,
  ElementLayout,
  ExportMode,
  HeadlineFont,
  PhoneFrame,
  ScreenshotTemplate,
  Slide,
  TextStyle,
} from './templates';

export type Tilt = 'none' | 'left' | 'right';

let measureContext: CanvasRenderingContext2D | null | undefined;

// Canvas metrics where the view has them; a plain estimate elsewhere (the preview is approximate).
const previewMeasure: Measure = (text, font) => {
  if (measureContext === undefined) {
    try {
      measureContext = document.createElement('canvas').getContext('2d');
    } catch {
      measureContext = null;
    }
  }
  if (measureContext) {
    measureContext.font = font;
    return measureContext.measureText(text).width;
  }
  const size = Number(/(\d+(?:\.\d+)?)px/.exec(font)?.[1] ?? 16);
  return text.length * 0.6 * size;
};

export interface SlidePreviewProps {
  slide: Slide;
  template: ScreenshotTemplate;
  index: number;
  width: number;
  mode: ExportMode;
  phoneFrame: PhoneFrame;
  headlineFont: HeadlineFont;
  textStyle: TextStyle;
  headlineColor?: string;
  subtitleColor?: string;
  tilt?: Tilt;
  interactive?: boolean;
  onLayoutChange?: (layout: ElementLayout) => void;
}

const elementNames: Record<ElementKey, string> = { headline: 'Headline', subtitle: 'Subtitle', device: 'Device' };

const tiltTransforms: Record<Tilt, string> = {
  none: 'none',
  left: 'perspective(1200px) rotateY(-8deg) rotateX(2deg)',
  right: 'perspective(1200px) rotateY(8deg) rotateX(2deg)',
};

interface DragState {
  element: ElementKey;
  pointer: { x: number; y: number };
  start: { x: number; y: number };
}

export function DraggableElement({
  element,
  enabled,
  dragging,
  style,
  onDragStart,
  children,
}: {
  element: ElementKey;
  enabled: boolean;
  dragging: boolean;
  style: CSSProperties;
  onDragStart: (element: ElementKey, pointer: { x: number; y: number }) => void;
  children: ReactNode;
}) {
  return (
    <div
      data-element={element}
      title={enabled ? elementNames[element] : undefined}
      className={enabled ? 'group absolute cursor-move' : 'absolute'}
      style={{ ...style, transition: dragging ? 'none' : 'left 0.15s, top 0.15s' }}
      onMouseDown={
        enabled
          ? (e) => {
              e.preventDefault();
              onDragStart(element, { x: e.clientX, y: e.clientY });
            }
          : undefined
      }
    >
      {children}
      {enabled && (
        <span className="pointer-events-none absolute -top-5 left-0 hidden rounded bg-black/70 px-1 text-[10px] text-kst-primary group-hover:block">
          {elementNames[element]}
        </span>
      )}
    </div>
  );
}

function textLines(block: TextBlock, f: number, family: string, weight: number, italic: boolean) {
  return block.lines.map((line, i) => (
    <div
      key={i}
      style={{
        fontFamily: family,
        fontWeight: weight,
        fontStyle: italic ? 'italic' : 'normal',
        fontSize: block.size * f,
        lineHeight: `${block.lineHeight * f}px`,
        height: block.lineHeight * f,
        color: block.color,
        whiteSpace: 'nowrap',
        textAlign: block.align,
      }}
    >
      {line}
    </div>
  ));
}

function textPosition(block: TextBlock, f: number): CSSProperties {
  return {
    left: block.x * f,
    top: block.y * f,
    transform: block.align === 'center' ? 'translateX(-50%)' : undefined,
    minWidth: 4,
    minHeight: Math.max(block.lineHeight * f, 6),
  };
}

function starPath(cx: number, cy: number, outer: number, inner: number): string {
  const points: string[] = [];
  for (let i = 0; i < 10; i += 1) {
    const a = (i * 36 * Math.PI) / 180;
    const r = i % 2 === 0 ? outer : inner;
    points.push(`${cx + r * Math.sin(a)},${cy - r * Math.cos(a)}`);
  }
  return `M${points.join('L')}Z`;
}

function Device({ plan, f, screenshot, tilt }: { plan: SlidePlan; f: number; screenshot: string; tilt: Tilt }) {
  const d = plan.device;
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [screenshot]);
  return (
    <div style={{ width: d.w * f, height: d.h * f, transform: tiltTransforms[tilt], transition: 'transform 0.4s' }}>
      <div
        className="relative h-full w-full"
        style={{
          transform: d.rotation ? `rotate(${d.rotation}deg)` : undefined,
          background: d.frameColor,
          borderRadius: d.frameRadius * f,
          border: `1px solid ${d.edgeColor}`,
          boxShadow: `0 ${20 * f}px ${70 * f}px rgba(0,0,0,0.45)`,
        }}
      >
        {d.buttons.map((b, i) => (
          <div
            key={i}
            className="absolute"
            style={{
              left: (b.x - d.x) * f,
              top: (b.y - d.y) * f,
              width: Math.max(b.w * f, 1),
              height: b.h * f,
              borderRadius: 2,
              background: d.buttonColor,
            }}
          />
        ))}
        <div
          className="absolute flex items-center justify-center overflow-hidden bg-black"
          style={{ inset: d.bezel * f, borderRadius: d.screenRadius * f }}
        >
          {screenshot && !failed ? (
            <img
              src={convertFileSrc(screenshot)}
              alt=""
              draggable={false}
              className="h-full w-full"
              style={{ objectFit: 'fill' }}
              onError={() => setFailed(true)}
            />
          ) : (
            <ImageIcon className="text-white/20" size={Math.max(12, 40 * f * 2)} />
          )}
        </div>
        {d.camera?.kind === 'dot' && (
          <div
            className="absolute rounded-full bg-black"
            style={{
              left: (d.camera.cx - d.x - d.camera.r) * f,
              top: (d.camera.cy - d.y - d.camera.r) * f,
              width: 2 * d.camera.r * f,
              height: 2 * d.camera.r * f,
            }}
          />
        )}
        {d.camera?.kind === 'pill' && (
          <div
            className="absolute bg-black"
            style={{
              left: (d.camera.rect.x - d.x) * f,
              top: (d.camera.rect.y - d.y) * f,
              width: d.camera.rect.w * f,
              height: d.camera.rect.h * f,
              borderRadius: d.camera.rect.radius * f,
            }}
          />
        )}
      </div>
    </div>
  );
}

function SlidePreviewView(props: SlidePreviewProps) {
  const { slide, template, width, mode, interactive = false, tilt = 'none' } = props;
  const f = width / mode.width;
  const height = (width * mode.height) / mode.width;
  const plan = useMemo(
    () =>
      computeSlideLayout(
        {
          slide,
          template,
          headlineFont: props.headlineFont,
          textStyle: props.textStyle,
          phoneFrame: props.phoneFrame,
          mode,
          layout: slide.layout,
          headlineColor: props.headlineColor,
          subtitleColor: props.subtitleColor,
          slideIndex: props.index,
          // The preview covers the slide with CSS, which needs no image size.
          backgroundSize: null,
        },
        previewMeasure,
      ),
    [slide, template, props.headlineFont, props.textStyle, props.phoneFrame, mode, props.headlineColor, props.subtitleColor, props.index],
  );

  const [drag, setDrag] = useState<DragState | null>(null);
  const layoutRef = useRef(slide.layout);
  layoutRef.current = slide.layout;
  const onChange = useRef(props.onLayoutChange);
  onChange.current = props.onLayoutChange;

  useEffect(() => {
    if (!drag) return undefined;
    const move = (e: MouseEvent) => {
      onChange.current?.(
        draggedLayout(
          layoutRef.current,
          drag.element,
          drag.start,
          { dx: e.clientX - drag.pointer.x, dy: e.clientY - drag.pointer.y },
          { width, height },
        ),
      );
    };
    const up = () => setDrag(null);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [drag, width, height]);

  const startDrag = (element: ElementKey, pointer: { x: number; y: number }) => {
    const { x, y } = layoutRef.current[element];
    setDrag({ element, pointer, start: { x, y } });
  };

  const [bgFailed, setBgFailed] = useState(false);
  useEffect(() => setBgFailed(false), [template.bgImage]);
  const [backdropFailed, setBackdropFailed] = useState(false);
  useEffect(() => setBackdropFailed(false), [slide.filePath]);

  const subtitleItalic = plan.style === 'proof';
  const headlineFamily = `"${props.headlineFont}", sans-serif`;
  const subtitleFamily = '"Inter", sans-serif';

  return (
    <div
      data-slide-preview={interactive ? 'stage' : 'thumbnail'}
      className="relative select-none overflow-hidden"
      style={{ width, height, background: template.bgImage ? '#111' : gradientBackground(template) }}
    >
      {template.bgImage && !bgFailed && (
        <img
          src={convertFileSrc(template.bgImage)}
          alt=""
          draggable={false}
          className="absolute inset-0 h-full w-full object-cover"
          onError={() => setBgFailed(true)}
        />
      )}
      <div
        className="pointer-events-none absolute inset-0"
        style={{
          backgroundImage: 'radial-gradient(rgba(255,255,255,0.025) 1px, transparent 1px)',
          backgroundSize: '20px 20px',
        }}
      />
      {plan.proofBackdrop && (
        <>
          {slide.filePath && !backdropFailed && (
            <img
              src={convertFileSrc(slide.filePath)}
              alt=""
              draggable={false}
              className="absolute inset-0 h-full w-full"
              style={{ opacity: plan.proofBackdrop.screenshotAlpha, objectFit: 'fill' }}
              onError={() => setBackdropFailed(true)}
            />
          )}
          <div className="absolute inset-0 bg-black" style={{ opacity: plan.proofBackdrop.veilAlpha }} />
        </>
      )}
      {plan.glow && (
        <div
          className="pointer-events-none absolute inset-0"
          style={{
            background: `radial-gradient(circle ${plan.glow.r * f}px at ${plan.glow.cx * f}px ${plan.glow.cy * f}px, ${plan.glow.stops[0][1]}, ${plan.glow.stops[1][1]} 50%, transparent)`,
          }}
        />
      )}
      {plan.quoteBox && (
        <div
          className="absolute"
          style={{
            left: plan.quoteBox.x * f,
            top: plan.quoteBox.y * f,
            width: plan.quoteBox.w * f,
            height: plan.quoteBox.h * f,
            borderRadius: plan.quoteBox.radius * f,
            background: plan.quoteBox.fill,
            border: `1px solid ${plan.quoteBox.stroke}`,
          }}
        />
      )}
      <svg className="pointer-events-none absolute inset-0" width={width} height={height} viewBox={`0 0 ${mode.width} ${mode.height}`}>
        {plan.accentLine && (
          <line
            x1={plan.accentLine.from.x}
            y1={plan.accentLine.from.y}
            x2={plan.accentLine.to.x}
            y2={plan.accentLine.to.y}
            stroke={plan.accentLine.color}
            strokeWidth={plan.accentLine.width}
            strokeLinecap="round"
          />
        )}
        {plan.stars &&
          plan.stars.centres.map((c, i) => (
            <path key={i} d={starPath(c.x, c.y, plan.stars!.outer, plan.stars!.inner)} fill={plan.stars!.color} />
          ))}
        {plan.stars && (
          <text
            x={plan.stars.label.x}
            y={plan.stars.label.y}
            fill={plan.stars.color}
            fontFamily="Inter, sans-serif"
            fontWeight={700}
            fontSize={Number(/(\d+)px/.exec(plan.stars.label.font)?.[1] ?? 40)}
            dominantBaseline="hanging"
          >
            {plan.stars.label.text}
          </text>
        )}
        {plan.step && (
          <>
            <circle cx={plan.step.cx} cy={plan.step.cy} r={plan.step.r} fill={plan.step.color} />
            <text
              x={plan.step.cx}
              y={plan.step.cy}
              fill="#000"
              fontFamily="Inter, sans-serif"
              fontWeight={700}
              fontSize={Number(/(\d+)px/.exec(plan.step.label.font)?.[1] ?? 40)}
              textAnchor="middle"
              dominantBaseline="central"
            >
              {plan.step.label.text}
            </text>
          </>
        )}
        {plan.quoteMark && (
          <text
            x={plan.quoteMark.x}
            y={plan.quoteMark.y}
            fill={plan.quoteMark.color}
            opacity={plan.quoteMark.alpha}
            fontFamily="Georgia, serif"
            fontStyle="italic"
            fontWeight={700}
            fontSize={Number(/(\d+)px/.exec(plan.quoteMark.font)?.[1] ?? 40)}
            dominantBaseline="hanging"
          >
            {plan.quoteMark.text}
          </text>
        )}
        {plan.chevron && (
          <polyline
            points={plan.chevron.points.map((p) => `${p.x},${p.y}`).join(' ')}
            fill="none"
            stroke={plan.chevron.color}
            strokeWidth={plan.chevron.width}
            strokeLinecap="round"
            opacity={plan.chevron.alpha}
          />
        )}
      </svg>
      <DraggableElement
        element="headline"
        enabled={interactive}
        dragging={drag?.element === 'headline'}
        style={textPosition(plan.headline, f)}
        onDragStart={startDrag}
      >
        {textLines(plan.headline, f, headlineFamily, 800, false)}
      </DraggableElement>
      <DraggableElement
        element="subtitle"
        enabled={interactive}
        dragging={drag?.element === 'subtitle'}
        style={textPosition(plan.subtitle, f)}
        onDragStart={startDrag}
      >
        {textLines(plan.subtitle, f, subtitleFamily, 500, subtitleItalic)}
      </DraggableElement>
      <DraggableElement
        element="device"
        enabled={interactive}
        dragging={drag?.element === 'device'}
        style={{ left: plan.device.x * f, top: plan.device.y * f }}
        onDragStart={startDrag}
      >
        <Device plan={plan} f={f} screenshot={slide.filePath} tilt={interactive ? tilt : 'none'} />
      </DraggableElement>
      {drag && (
        <div data-guides className="pointer-events-none absolute inset-0">
          <div className="absolute inset-y-0 left-1/2 w-px" style={{ background: 'rgba(0,255,170,0.35)' }} />
          <div className="absolute inset-x-0 top-1/2 h-px" style={{ background: 'rgba(0,255,170,0.35)' }} />
          <div className="absolute inset-x-0 h-px" style={{ top: '33.333%', background: 'rgba(0,255,170,0.18)' }} />
          <div className="absolute inset-x-0 h-px" style={{ top: '66.667%', background: 'rgba(0,255,170,0.18)' }} />
        </div>
      )}
    </div>
  );
}

// The eight thumbnails redraw only when their own slide or the shared settings change.
export const SlidePreview = memo(SlidePreviewView);
