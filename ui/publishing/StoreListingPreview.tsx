import { formatScore } from '../api/figures';
import { useEffect, useState, type ReactElement } from 'react';
import { ArrowLeft, ChevronDown, ChevronUp, Image as ImageIcon, MoreVertical, Search } from 'lucide-react';
import { fetchPublicListing } from '../api';
import { useSettingsStore } from '../stores/settingsStore';
import { headOf } from '../ai/listingText';
import { localImageSrc } from './localFiles';
import { ScreenshotStrip } from './ScreenshotStrip';
import { StarRating } from './StarRating';
import { estimateInstalls, formatCompactCount } from './storeFigures';
import { useListingDraftStore } from './useListingDraftStore';

const aboutPreviewLength = 200;

interface PublicFigures {
  rating: string;
  ratingCount: string;
  installs: string;
  loading: boolean;
  unavailable: boolean;
}

const noFigures: PublicFigures = { rating: '', ratingCount: '', installs: '', loading: false, unavailable: false };

/** The app's public rating and installs, read once per app from its store page. */
function usePublicFigures(packageName: string, draftLoading: boolean): PublicFigures {
  const [figures, setFigures] = useState<PublicFigures>(noFigures);
  useEffect(() => {
    if (!packageName || draftLoading) {
      // No app, or the next one is still loading: the last app's figures must not stay up.
      setFigures(noFigures);
      return;
    }
    let live = true;
    setFigures({ ...noFigures, loading: true });
    fetchPublicListing(packageName).then(
      (listing) => {
        // Another app was opened, or the panel closed, while the page was read.
        if (!live) return;
        if (listing.fetchError) {
          setFigures({ ...noFigures, unavailable: true });
          return;
        }
        const rating = listing.rating ?? '';
        const ratingCount = listing.ratingCount ?? '';
        setFigures({
          rating,
          ratingCount,
          installs: listing.installs ?? '',
          loading: false,
          unavailable: rating === '' && ratingCount === '',
        });
      },
      () => {
        if (live) setFigures({ ...noFigures, unavailable: true });
      },
    );
    return () => {
      live = false;
    };
  }, [packageName, draftLoading]);
  return figures;
}

/** A picture that hides itself when it cannot be loaded, leaving the fallback in its place. */
function Picture({ src, alt, className, fallback }: { src: string | null; alt: string; className: string; fallback: ReactElement }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return fallback;
  return <img src={src} alt={alt} className={className} onError={() => setFailed(src)} />;
}

function RatingLine({ figures }: { figures: PublicFigures }) {
  const value = Number.parseFloat(figures.rating);
  if (Number.isFinite(value) && value > 0) {
    const reviews = formatCompactCount(figures.ratingCount);
    const installs = figures.installs || estimateInstalls(figures.ratingCount);
    return (
      <div className="flex items-center gap-1 text-[9px] text-gray-600" data-testid="rating-line">
        <span className="font-semibold text-gray-800">{formatScore(value, { high: 5, decimals: 1, fixed: true })}</span>
        <StarRating rating={value} size={8} />
        {reviews && (
          <>
            <span className="text-gray-300">|</span>
            <span>{reviews} reviews</span>
          </>
        )}
        {installs && (
          <>
            <span className="text-gray-300">|</span>
            <span>{installs}</span>
          </>
        )}
      </div>
    );
  }
  const text = figures.loading ? 'Loading rating...' : figures.unavailable ? 'Rating unavailable' : 'No rating data yet';
  return <div className="text-[9px] italic text-gray-400">{text}</div>;
}

/** A phone-sized mock of the app's store page, drawn from the draft as the user types. */
export function StoreListingPreview() {
  const packageName = useListingDraftStore((s) => s.packageName);
  const isLoading = useListingDraftStore((s) => s.isLoading);
  const appName = useListingDraftStore((s) => s.appName);
  const shortDescription = useListingDraftStore((s) => s.shortDescription);
  const fullDescription = useListingDraftStore((s) => s.fullDescription);
  const assets = useListingDraftStore((s) => s.assets);
  const remote = useListingDraftStore((s) => s.remoteAssets);
  const developerName = useSettingsStore((s) => s.developerName);
  const [visible, setVisible] = useState(true);
  const [expanded, setExpanded] = useState(false);
  const figures = usePublicFigures(packageName, isLoading);

  const name = appName || 'App Name';
  const iconSrc = assets.iconPath ? localImageSrc(assets.iconPath) : (remote.iconUrls[0] ?? null);
  const graphicSrc = assets.featureGraphicPath
    ? localImageSrc(assets.featureGraphicPath)
    : (remote.featureGraphicUrls[0] ?? null);
  const screenshots =
    assets.screenshotPaths.length > 0 ? assets.screenshotPaths.map(localImageSrc) : remote.screenshotUrls;
  const longFull = fullDescription.length > aboutPreviewLength;
  const shownFull = longFull && !expanded ? `${headOf(fullDescription, aboutPreviewLength)}...` : fullDescription;

  return (
    <div className="space-y-3">
      <button
        type="button"
        onClick={() => setVisible((v) => !v)}
        className="flex w-full items-center justify-between text-sm font-semibold text-kst-text"
      >
        Play Store Preview
        {visible ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
      </button>
      {!visible ? (
        <p className="text-xs text-kst-text-dim">Preview hidden</p>
      ) : (
        <>
          <div className="mx-auto w-[220px] overflow-hidden rounded-[24px] border border-kst-border bg-white text-gray-900 shadow-lg">
            <div className="flex items-center justify-between px-3 pt-2 text-[9px] font-semibold">
              <span>9:41</span>
              <span className="flex items-end gap-px">
                <span className="h-1 w-0.5 bg-gray-800" />
                <span className="h-1.5 w-0.5 bg-gray-800" />
                <span className="h-2 w-0.5 bg-gray-800" />
              </span>
            </div>
            <div className="flex items-center justify-between px-3 py-1.5 text-gray-600">
              <ArrowLeft size={12} />
              <span className="flex gap-2">
                <Search size={12} />
                <MoreVertical size={12} />
              </span>
            </div>
            <Picture
              src={graphicSrc}
              alt="Feature graphic"
              className="h-[107px] w-full object-cover"
              fallback={
                <div className="flex h-[107px] w-full flex-col items-center justify-center gap-1 bg-gray-100 text-[9px] text-gray-400">
                  <ImageIcon size={14} />
                  Feature Graphic
                </div>
              }
            />
            <div className="space-y-2 p-3">
              <div className="flex gap-2">
                <Picture
                  src={iconSrc}
                  alt="App icon"
                  className="h-12 w-12 flex-none rounded-xl object-cover"
                  fallback={
                    <div className="flex h-12 w-12 flex-none items-center justify-center rounded-xl bg-gray-100 text-gray-400">
                      <ImageIcon size={16} />
                    </div>
                  }
                />
                <div className="min-w-0">
                  <div className="truncate text-xs font-semibold" title={name}>
                    {name}
                  </div>
                  <div className="text-[9px] text-green-700">{developerName || 'Developer'}</div>
                  <RatingLine figures={figures} />
                </div>
              </div>
              <button type="button" disabled className="w-full rounded-md bg-green-700 py-1 text-[10px] font-semibold text-white">
                Install
              </button>
              <ScreenshotStrip srcs={screenshots} />
              <div>
                <div className="text-[10px] font-semibold">About this app</div>
                {shortDescription === '' && fullDescription === '' ? (
                  <p className="text-[9px] italic text-gray-400">No description yet</p>
                ) : (
                  <>
                    <p className="text-[9px] text-gray-700">{shortDescription}</p>
                    <p className="mt-1 whitespace-pre-wrap text-[9px] text-gray-600" data-testid="preview-full">
                      {shownFull}
                    </p>
                    {longFull && (
                      <button type="button" className="text-[9px] font-semibold text-green-700" onClick={() => setExpanded((e) => !e)}>
                        {expanded ? 'Less' : 'More'}
                      </button>
                    )}
                  </>
                )}
              </div>
            </div>
            <div className="flex justify-center gap-6 pb-2">
              <span className="h-0.5 w-3 rounded bg-gray-300" />
              <span className="h-0.5 w-3 rounded bg-gray-300" />
              <span className="h-0.5 w-3 rounded bg-gray-300" />
            </div>
          </div>
          <p className="text-center text-[10px] text-kst-text-dim">● Live preview — updates as you type</p>
        </>
      )}
    </div>
  );
}
