import { formatWhole } from '../api/figures';
import { useState } from 'react';
import { ChevronLeft, ChevronRight, Image as ImageIcon } from 'lucide-react';

const visible = 3;

/** The furthest offset: the last position shows the last two pictures. */
function maxOffset(count: number): number {
  return count > visible ? count - 2 : 0;
}

/** Three screenshots side by side, scrolled one at a time by the arrows. */
export function ScreenshotStrip({ srcs }: { srcs: readonly string[] }) {
  const [offset, setOffset] = useState(0);
  if (srcs.length === 0) {
    return (
      <div className="flex h-24 items-center justify-center gap-1 rounded bg-gray-100 text-[9px] text-gray-400">
        <ImageIcon size={12} /> No screenshots
      </div>
    );
  }
  // The list can shrink while the strip is scrolled (a screenshot removed in the Assets tab).
  const start = Math.min(offset, maxOffset(srcs.length));
  return (
    <div className="relative">
      <div className="flex gap-1 overflow-hidden">
        {srcs.slice(start, start + visible).map((src, i) => (
          <img
            key={`${start + i}:${src}`}
            src={src}
            alt={`Screenshot ${formatWhole(start + i + 1)}`}
            className="h-24 w-[60px] flex-none rounded object-cover"
            onError={(e) => {
              e.currentTarget.style.display = 'none';
            }}
          />
        ))}
      </div>
      {srcs.length > visible && start > 0 && (
        <button
          type="button"
          aria-label="Previous screenshots"
          className="absolute left-0 top-1/2 -translate-y-1/2 rounded-full bg-white/90 p-0.5 text-gray-700 shadow"
          onClick={() => setOffset(start - 1)}
        >
          <ChevronLeft size={12} />
        </button>
      )}
      {srcs.length > visible && start < maxOffset(srcs.length) && (
        <button
          type="button"
          aria-label="Next screenshots"
          className="absolute right-0 top-1/2 -translate-y-1/2 rounded-full bg-white/90 p-0.5 text-gray-700 shadow"
          onClick={() => setOffset(start + 1)}
        >
          <ChevronRight size={12} />
        </button>
      )}
    </div>
  );
}
