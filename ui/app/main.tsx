import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { RootErrorBoundary } from './RootErrorBoundary';
import { showStartupError } from './startupError';
import '../styles/index.css';
import { applyWebFontsWhenLoaded } from './webFonts';

window.addEventListener('error', (event: ErrorEvent) => {
  const error: unknown = event.error ?? event.message;
  console.error('[Kestrava] Global error:', error);
  // Once anything is rendered, the error boundary owns the window.
  const root = document.getElementById('root');
  if (root && !root.hasChildNodes()) showStartupError(root, error);
});

window.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
  console.error('[Kestrava] Unhandled promise rejection:', event.reason);
});

applyWebFontsWhenLoaded();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <RootErrorBoundary>
      <App />
    </RootErrorBoundary>
  </StrictMode>,
);
