interface AppLogoProps {
  size?: number;
  className?: string;
}

const ACCENT = '#00FFAA';

export function AppLogo({ size = 32, className }: AppLogoProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 512 512"
      className={className}
      xmlns="http://www.w3.org/2000/svg"
      role="img"
      aria-label="Kestrava logo"
    >
      <defs>
        <linearGradient id="kv-bg" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#0E0E20" />
          <stop offset="1" stopColor="#080812" />
        </linearGradient>
        <linearGradient id="kv-top" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#00FFCC" stopOpacity={0.2} />
          <stop offset="1" stopColor={ACCENT} stopOpacity={0.08} />
        </linearGradient>
        <linearGradient id="kv-left" x1="0" y1="0" x2="1" y2="0.5">
          <stop offset="0" stopColor={ACCENT} stopOpacity={0.08} />
          <stop offset="1" stopColor={ACCENT} stopOpacity={0.01} />
        </linearGradient>
        <linearGradient id="kv-right" x1="1" y1="0" x2="0" y2="0.5">
          <stop offset="0" stopColor={ACCENT} stopOpacity={0.12} />
          <stop offset="1" stopColor={ACCENT} stopOpacity={0.03} />
        </linearGradient>
        <radialGradient id="kv-glow" cx="50%" cy="35%" r="40%">
          <stop offset="0" stopColor={ACCENT} stopOpacity={0.15} />
          <stop offset="1" stopColor={ACCENT} stopOpacity={0} />
        </radialGradient>
        <linearGradient id="kv-beam" x1="0" y1="1" x2="0" y2="0">
          <stop offset="0" stopColor="#00FFCC" stopOpacity={0.7} />
          <stop offset="1" stopColor={ACCENT} stopOpacity={0} />
        </linearGradient>
      </defs>
      <rect width="512" height="512" rx="112" fill="url(#kv-bg)" />
      <circle cx="256" cy="220" r="140" fill="url(#kv-glow)" />
      <ellipse cx="256" cy="410" rx="90" ry="14" fill={ACCENT} opacity={0.04} />
      <polygon
        points="154,255 256,310 256,410 154,355"
        fill="url(#kv-left)"
        stroke={ACCENT}
        strokeWidth={2.5}
        strokeLinejoin="round"
      />
      <polygon
        points="358,255 256,310 256,410 358,355"
        fill="url(#kv-right)"
        stroke={ACCENT}
        strokeWidth={2.5}
        strokeLinejoin="round"
      />
      <polygon points="256,200 358,255 256,310 154,255" fill="url(#kv-top)" />
      <polygon
        points="256,200 358,255 256,310 154,255"
        fill="none"
        stroke={ACCENT}
        strokeWidth={3}
        strokeLinejoin="round"
      />
      <line x1="154" y1="355" x2="256" y2="410" stroke={ACCENT} strokeWidth={2.5} />
      <line x1="358" y1="355" x2="256" y2="410" stroke={ACCENT} strokeWidth={2.5} />
      <line x1="256" y1="310" x2="256" y2="410" stroke={ACCENT} strokeWidth={1.5} opacity={0.25} />
      <rect x="250" y="95" width="12" height="105" rx="6" fill="url(#kv-beam)" />
      <line x1="234" y1="145" x2="234" y2="108" stroke={ACCENT} strokeWidth={2} strokeLinecap="round" opacity={0.35} />
      <line x1="278" y1="150" x2="278" y2="115" stroke={ACCENT} strokeWidth={2} strokeLinecap="round" opacity={0.35} />
      <circle cx="256" cy="82" r="5" fill={ACCENT} opacity={0.8} />
      <circle cx="256" cy="200" r="4" fill={ACCENT} opacity={0.5} />
      <circle cx="154" cy="255" r="3" fill={ACCENT} opacity={0.3} />
      <circle cx="358" cy="255" r="3" fill={ACCENT} opacity={0.3} />
    </svg>
  );
}
