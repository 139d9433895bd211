import { formatWhole } from '../api/figures';
import { useState, type ReactNode } from 'react';
import { Image as ImageIcon, Info, Loader2, Upload, X } from 'lucide-react';
import { draftTicket } from './draftTicket';
import { fileNameOf, localImageSrc, pickImageFiles } from './localFiles';
import { useListingDraftStore } from './useListingDraftStore';
import { useProxiedImage, useProxiedImages } from './useProxiedImage';

export const maxScreenshots = 8;

interface Size {
  width: number;
  height: number;
}

const iconSize: Size = { width: 80, height: 80 };
const graphicSize: Size = { width: 128, height: 64 };
const screenshotSize: Size = { width: 72, height: 128 };

function Placeholder({ size }: { size: Size }) {
  return (
    <div
      className="flex items-center justify-center rounded-lg border border-kst-border bg-kst-surface-alt text-kst-text-dim"
      style={size}
    >
      <ImageIcon size={20} aria-label="No image" />
    </div>
  );
}

function LiveTag() {
  return (
    <span className="absolute left-1 top-1 rounded bg-kst-success px-1 text-[9px] font-bold text-kst-bg">LIVE</span>
  );
}

/** A picture of Google Play's, loaded through the proxy. */
function RemotePicture({ src, loading, size, alt }: { src: string | null; loading: boolean; size: Size; alt: string }) {
  return (
    <div className="relative" data-testid="remote-image">
      {loading ? (
        <div className="flex items-center justify-center rounded-lg border border-kst-border bg-kst-surface-alt" style={size}>
          <Loader2 size={18} className="animate-spin text-kst-text-dim" aria-label="Loading" />
        </div>
      ) : src ? (
        <img src={src} alt={alt} className="rounded-lg border border-kst-border object-cover" style={size} />
      ) : (
        <Placeholder size={size} />
      )}
      <LiveTag />
    </div>
  );
}

/** A chosen local file, with its name and a remove button. */
function LocalPicture({ path, size, alt, onRemove }: { path: string; size: Size; alt: string; onRemove: () => void }) {
  // Remembered per path: a new choice in the same place must get its own chance to load.
  const [brokenPath, setBrokenPath] = useState<string | null>(null);
  const broken = brokenPath === path;
  return (
    <div className="relative" style={{ width: size.width }}>
      {broken ? (
        <Placeholder size={size} />
      ) : (
        <img
          src={localImageSrc(path)}
          alt={alt}
          className="rounded-lg border border-kst-border object-cover"
          style={size}
          onError={() => setBrokenPath(path)}
        />
      )}
      <button
        type="button"
        aria-label={`Remove ${alt}`}
        onClick={onRemove}
        className="absolute -right-2 -top-2 rounded-full bg-kst-error p-0.5 text-white"
      >
        <X size={12} />
      </button>
      <div className="mt-1 truncate text-[10px] text-kst-text-dim" title={path}>
        {fileNameOf(path)}
      </div>
    </div>
  );
}

function Section(props: { title: string; badge?: string; hint: string; children: ReactNode }) {
  return (
    <section className="space-y-2 rounded-xl border border-kst-border bg-kst-surface p-4">
      <div className="flex items-baseline gap-2">
        <h4 className="text-sm font-semibold text-kst-text">{props.title}</h4>
        {props.badge && <span className="text-xs text-kst-success">{props.badge}</span>}
      </div>
      <p className="text-xs text-kst-text-dim">{props.hint}</p>
      {props.children}
    </section>
  );
}

function PickButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="inline-flex items-center gap-1.5 rounded-lg border border-kst-border px-3 py-1.5 text-sm text-kst-text hover:border-kst-primary/60"
    >
      <Upload size={14} /> {label}
    </button>
  );
}

/** Opens the dialog and hands its paths on, only while the app it was opened for is still open. */
async function choose(multiple: boolean, apply: (paths: string[]) => void): Promise<void> {
  const ticket = draftTicket();
  try {
    const paths = await pickImageFiles(multiple);
    if (paths.length > 0 && ticket.isCurrent()) apply(paths);
  } catch (e) {
    console.warn('[Kestrava] Image selection failed:', e);
  }
}

/** The editor's Assets tab: the local images the next publish uploads, beside the live ones. */
export function AssetsTab() {
  const assets = useListingDraftStore((s) => s.assets);
  const remote = useListingDraftStore((s) => s.remoteAssets);
  const setAssets = useListingDraftStore((s) => s.setAssets);

  const hasRemoteIcon = remote.iconUrls.length > 0;
  const hasRemoteGraphic = remote.featureGraphicUrls.length > 0;
  const remoteShotCount = remote.screenshotUrls.length;
  const showRemoteIcon = hasRemoteIcon && !assets.iconPath;
  const showRemoteGraphic = hasRemoteGraphic && !assets.featureGraphicPath;
  const showRemoteShots = remoteShotCount > 0 && assets.screenshotPaths.length === 0;

  const icon = useProxiedImage(showRemoteIcon ? remote.iconUrls[0] : null);
  const graphic = useProxiedImage(showRemoteGraphic ? remote.featureGraphicUrls[0] : null);
  const shots = useProxiedImages(showRemoteShots ? remote.screenshotUrls : []);

  const anyRemote = hasRemoteIcon || hasRemoteGraphic || remoteShotCount > 0;
  const localShots = assets.screenshotPaths;

  const addScreenshots = () =>
    void choose(true, (paths) => {
      const current = useListingDraftStore.getState().assets.screenshotPaths;
      setAssets({ screenshotPaths: [...current, ...paths] });
    });

  return (
    <div className="space-y-4">
      {remote.loaded && anyRemote && (
        <div className="flex gap-3 rounded-lg border border-kst-info/40 bg-kst-info/10 p-3">
          <Info className="h-5 w-5 shrink-0 text-kst-info" />
          <div>
            <div className="text-sm font-semibold text-kst-info">Existing assets on Google Play</div>
            <div className="text-xs text-kst-text-muted">
              Your app already has images uploaded to the Play Store. Only upload new files below if you want to{' '}
              <strong>replace</strong> them.
            </div>
          </div>
        </div>
      )}

      <Section title="App Icon" badge={showRemoteIcon ? ' On Play Store' : undefined} hint="512 × 512 PNG, no transparency">
        <div className="flex flex-wrap items-start gap-4">
          {showRemoteIcon && <RemotePicture src={icon.src} loading={icon.loading} size={iconSize} alt="App icon on Google Play" />}
          {assets.iconPath && (
            <LocalPicture path={assets.iconPath} size={iconSize} alt="App icon" onRemove={() => setAssets({ iconPath: '' })} />
          )}
        </div>
        <PickButton
          label={assets.iconPath ? 'Replace' : hasRemoteIcon ? 'Upload New Icon' : 'Upload Icon'}
          onClick={() => void choose(false, ([path]) => setAssets({ iconPath: path }))}
        />
      </Section>

      <Section
        title="Feature Graphic"
        badge={showRemoteGraphic ? ' On Play Store' : undefined}
        hint="1024 × 500 PNG or JPG"
      >
        <div className="flex flex-wrap items-start gap-4">
          {showRemoteGraphic && (
            <RemotePicture src={graphic.src} loading={graphic.loading} size={graphicSize} alt="Feature graphic on Google Play" />
          )}
          {assets.featureGraphicPath && (
            <LocalPicture
              path={assets.featureGraphicPath}
              size={graphicSize}
              alt="Feature graphic"
              onRemove={() => setAssets({ featureGraphicPath: '' })}
            />
          )}
        </div>
        <PickButton
          label={assets.featureGraphicPath ? 'Replace' : hasRemoteGraphic ? 'Upload New Graphic' : 'Upload Feature Graphic'}
          onClick={() => void choose(false, ([path]) => setAssets({ featureGraphicPath: path }))}
        />
      </Section>

      <Section
        title="Screenshots"
        badge={showRemoteShots ? `${formatWhole(remoteShotCount)} on Play Store` : undefined}
        hint="2–8 phone screenshots, 320–3840px per side"
      >
        {showRemoteShots && (
          <div className="flex flex-wrap gap-3">
            {shots.loading ? (
              <Loader2 size={18} className="animate-spin text-kst-text-dim" aria-label="Loading" />
            ) : (
              remote.screenshotUrls.map((_, i) => (
                <RemotePicture key={i} src={shots.srcs[i] ?? null} loading={false} size={screenshotSize} alt={`Screenshot ${i + 1}`} />
              ))
            )}
          </div>
        )}
        {localShots.length > 0 && (
          <div className="flex flex-wrap gap-4">
            {localShots.map((path, i) => (
              <LocalPicture
                key={`${i}:${path}`}
                path={path}
                size={screenshotSize}
                alt={`Screenshot ${i + 1}`}
                onRemove={() => {
                  const current = useListingDraftStore.getState().assets.screenshotPaths;
                  setAssets({ screenshotPaths: current.filter((_, j) => j !== i) });
                }}
              />
            ))}
          </div>
        )}
        {localShots.length < maxScreenshots && (
          <PickButton
            label={remoteShotCount > 0 ? 'Upload Replacement Screenshots' : `Add Screenshots (${localShots.length}/${formatWhole(maxScreenshots)})`}
            onClick={addScreenshots}
          />
        )}
      </Section>
    </div>
  );
}
