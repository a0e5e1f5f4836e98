import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/base.css';

export function isHosted(): boolean {
  return (globalThis as { __VELTO_HOSTED__?: unknown }).__VELTO_HOSTED__ === true;
}

// The bridge module is loaded only when the app runs inside the desktop host.
export function loadBridge() {
  return import('./bridge/dist-js.ts');
}

function Boot() {
  return <div className="boot">Loading…</div>;
}

if (isHosted()) void loadBridge();

const rootElement = document.getElementById('root');
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <Boot />
    </StrictMode>,
  );
}
