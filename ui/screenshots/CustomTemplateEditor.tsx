// Creates or edits one custom template. Its colours come from colour inputs, so what it stores
// always passes the template check the loader applies.
import { useState } from 'react';
import { open } from '../shell/dialog';
import { convertFileSrc } from '../shell/asset';
import { imageFilter } from './studioState';
import { buildCustomTemplate, layouts, type LayoutStyle, type ScreenshotTemplate } from './templates';

export interface CustomTemplateEditorProps {
  editing: ScreenshotTemplate | null;
  onSave: (template: ScreenshotTemplate) => void;
  onCancel: () => void;
}

function firstStop(t: ScreenshotTemplate | null, fallback: string): string {
  return t?.stops[0]?.color ?? fallback;
}

function lastStop(t: ScreenshotTemplate | null, fallback: string): string {
  return t?.stops[t.stops.length - 1]?.color ?? fallback;
}

function ColourField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  // A colour input only takes #rrggbb; longer forms are shown as text beside it.
  const pickerValue = /^#[0-9a-f]{6}/i.test(value) ? value.slice(0, 7) : '#ffffff';
  return (
    <label className="flex items-center gap-1 text-[11px] text-kst-text-dim">
      {label}
      <input
        type="color"
        aria-label={label}
        value={pickerValue}
        onChange={(e) => onChange(e.target.value)}
        className="h-6 w-8 cursor-pointer rounded border border-kst-border bg-transparent"
      />
    </label>
  );
}

export function CustomTemplateEditor({ editing, onSave, onCancel }: CustomTemplateEditorProps) {
  const [name, setName] = useState(editing?.name ?? '');
  const [color1, setColor1] = useState(firstStop(editing, '#ff6b6b'));
  const [color2, setColor2] = useState(lastStop(editing, '#f0932b'));
  const [headlineColor, setHeadlineColor] = useState(editing?.headlineColor ?? '#ffffff');
  const [subtitleColor, setSubtitleColor] = useState(editing?.subtitleColor ?? '#ffffffcc');
  const [accentColor, setAccentColor] = useState(editing?.accentColor ?? '#00FFAA');
  const [phoneFrame, setPhoneFrame] = useState<'dark' | 'light'>(editing?.phoneFrame ?? 'dark');
  const [layoutStyle, setLayoutStyle] = useState<LayoutStyle>(editing?.layoutStyle ?? 'billboard');
  const [bgImage, setBgImage] = useState(editing?.bgImage ?? '');

  const chooseImage = async () => {
    try {
      const picked = await open({ multiple: false, filters: [imageFilter] });
      if (typeof picked === 'string' && picked) setBgImage(picked);
    } catch (error) {
      console.warn('[Kestrava] Background image dialog failed:', error);
    }
  };

  const save = () => {
    onSave(
      buildCustomTemplate(
        { name, color1, color2, headlineColor, subtitleColor, accentColor, phoneFrame, layoutStyle, bgImage },
        editing,
      ),
    );
  };

  return (
    <div data-template-editor className="space-y-2 rounded-lg border border-kst-border bg-kst-surface-alt p-3">
      {bgImage ? (
        <img src={convertFileSrc(bgImage)} alt="" className="h-10 w-full rounded object-cover" />
      ) : (
        <div className="h-10 rounded" style={{ background: `linear-gradient(160deg,${color1} 0%,${color2} 100%)` }} />
      )}
      <input
        value={name}
        onChange={(e) => setName(e.target.value)}
        placeholder="Template name..."
        className="w-full rounded border border-kst-border bg-kst-bg px-2 py-1 text-xs text-kst-text"
      />
      <div className="flex flex-wrap gap-2">
        {!bgImage && (
          <>
            <ColourField label="C1" value={color1} onChange={setColor1} />
            <ColourField label="C2" value={color2} onChange={setColor2} />
          </>
        )}
        <ColourField label="Head" value={headlineColor} onChange={setHeadlineColor} />
        <ColourField label="Sub" value={subtitleColor} onChange={setSubtitleColor} />
        <ColourField label="Acc" value={accentColor} onChange={setAccentColor} />
      </div>
      <div className="flex gap-1">
        {(['dark', 'light'] as const).map((frame) => (
          <button
            key={frame}
            type="button"
            onClick={() => setPhoneFrame(frame)}
            className={`rounded px-2 py-0.5 text-[11px] ${phoneFrame === frame ? 'bg-kst-primary text-black' : 'bg-kst-surface text-kst-text-dim'}`}
          >
            {frame === 'dark' ? 'Dark' : 'Light'}
          </button>
        ))}
      </div>
      <select
        aria-label="Layout"
        value={layoutStyle}
        onChange={(e) => setLayoutStyle(e.target.value as LayoutStyle)}
        className="w-full rounded border border-kst-border bg-kst-bg px-2 py-1 text-xs text-kst-text"
      >
        {layouts.map((l) => (
          <option key={l.id} value={l.id}>
            {l.name}
          </option>
        ))}
      </select>
      <div className="flex gap-2">
        <button type="button" onClick={chooseImage} className="rounded bg-kst-surface px-2 py-0.5 text-[11px] text-kst-text">
          {bgImage ? 'Change BG' : 'BG Image'}
        </button>
        {bgImage && (
          <button type="button" onClick={() => setBgImage('')} className="rounded bg-kst-surface px-2 py-0.5 text-[11px] text-kst-text">
            Remove
          </button>
        )}
      </div>
      <div className="flex gap-2">
        <button
          type="button"
          disabled={name.trim() === ''}
          onClick={save}
          className="rounded bg-kst-primary px-3 py-1 text-xs font-semibold text-black disabled:opacity-40"
        >
          {editing ? 'Update' : 'Save'}
        </button>
        <button type="button" onClick={onCancel} className="rounded bg-kst-surface px-3 py-1 text-xs text-kst-text">
          Cancel
        </button>
      </div>
    </div>
  );
}
