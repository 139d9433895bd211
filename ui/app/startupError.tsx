// The start-up error page: shown when the page fails before anything was rendered, or when the
// settings cannot be loaded. Error texts go in as text nodes only, never as markup.
import type { CSSProperties } from 'react';

const pageStyle: CSSProperties = {
  minHeight: '100vh',
  background: '#0A0F14',
  fontFamily: "'Space Mono', monospace",
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  padding: '2rem',
  gap: '1rem',
  color: '#e5e7eb',
};
// The heading and button are shared with the render error page, so both failures look alike.
export const errorHeadingStyle: CSSProperties = { color: '#ef4444', fontSize: '1.25rem', fontWeight: 700 };
const detailStyle: CSSProperties = {
  color: '#f97316',
  background: '#111922',
  borderRadius: '8px',
  fontSize: '12px',
  padding: '1rem',
  whiteSpace: 'pre-wrap',
  wordBreak: 'break-word',
  maxWidth: '600px',
  width: '100%',
  maxHeight: '300px',
  overflow: 'auto',
};
export const errorButtonStyle: CSSProperties = {
  background: '#00FFAA',
  color: '#0A0F14',
  fontWeight: 700,
  borderRadius: '8px',
  padding: '0.5rem 1.5rem',
  border: 'none',
  cursor: 'pointer',
  fontFamily: "'Space Mono', monospace",
};

export const STARTUP_ERROR_TITLE = 'Kestrava — Startup Error';

function errorParts(error: unknown): { message: string; stack: string } {
  if (error instanceof Error) return { message: error.message, stack: error.stack ?? '' };
  if (typeof error === 'string') return { message: error, stack: '' };
  return { message: String(error), stack: '' };
}

export const startupErrorDetail = (error: unknown): string => {
  const { message, stack } = errorParts(error);
  return `${message}\n\n${stack}`;
};

/** Fills `root` with the start-up error page using plain DOM calls (React may be what failed). */
export function showStartupError(root: HTMLElement, error: unknown): void {
  const page = document.createElement('div');
  Object.assign(page.style, pageStyle);
  const heading = document.createElement('h1');
  Object.assign(heading.style, errorHeadingStyle);
  heading.textContent = STARTUP_ERROR_TITLE;
  const detail = document.createElement('pre');
  Object.assign(detail.style, detailStyle);
  detail.textContent = startupErrorDetail(error);
  const reload = document.createElement('button');
  Object.assign(reload.style, errorButtonStyle);
  reload.type = 'button';
  reload.textContent = 'Reload';
  reload.addEventListener('click', () => window.location.reload());
  page.append(heading, detail, reload);
  root.replaceChildren(page);
}

export function StartupErrorPage({ error }: { error: unknown }) {
  return (
    <div style={pageStyle}>
      <h1 style={errorHeadingStyle}>{STARTUP_ERROR_TITLE}</h1>
      <pre style={detailStyle}>{startupErrorDetail(error)}</pre>
      <button type="button" style={errorButtonStyle} onClick={() => window.location.reload()}>
        Reload
      </button>
    </div>
  );
}
