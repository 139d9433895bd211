import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';

function LoadingScreen() {
  return (
    <div className="flex h-screen items-center justify-center">
      <p>Loading Kestrava...</p>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <LoadingScreen />
  </StrictMode>,
);
