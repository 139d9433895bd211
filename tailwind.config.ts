import type { Config } from 'tailwindcss';

// The one (dark) theme. Colours are used as bg-kst-primary, text-kst-text-dim,
// border-kst-border/50 and so on; opacity steps work on every one of them.
export const kstColors = {
  primary: '#00FFAA',
  'primary-hover': '#00E69A',
  bg: '#0A0A0A',
  surface: '#1A1A2E',
  'surface-alt': '#16213E',
  border: '#2A2A3C',
  text: '#FFFFFF',
  'text-dim': '#6B7280',
  'text-muted': '#9CA3AF',
  // Status colours the pages use for badges, banners and results.
  success: '#22C55E',
  warning: '#F59E0B',
  error: '#EF4444',
  info: '#3B82F6',
} as const;

export default {
  content: ['./ui/index.html', './ui/**/*.{ts,tsx}', '!./ui/**/*.test.{ts,tsx}', '!./ui/test/**'],
  theme: {
    extend: {
      colors: {
        kst: kstColors,
      },
      fontFamily: {
        sans: ['Inter', 'system-ui', 'sans-serif'],
        mono: ['"Space Mono"', 'monospace'],
      },
      borderRadius: {
        px: '1px',
        '2px': '2px',
        '3px': '3px',
        '24px': '24px',
      },
      boxShadow: {
        'glow-sm': '0 0 8px rgb(0 255 170 / 0.25)',
        glow: '0 0 12px rgb(0 255 170 / 0.25)',
      },
      keyframes: {
        slideIn: {
          from: { opacity: '0', transform: 'translateY(-10px)' },
          to: { opacity: '1', transform: 'translateY(0)' },
        },
      },
      animation: {
        'slide-in': 'slideIn 0.2s ease-out',
      },
    },
  },
  plugins: [],
} satisfies Config;
