import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { copyReportFonts } from './ui/reports/fontSources';

const root = fileURLToPath(new URL('./ui', import.meta.url));

// The report faces come from the system's font packages; the copies are not committed.
const reportFonts = {
  name: 'report-fonts',
  config() {
    copyReportFonts(fileURLToPath(new URL('./ui/reports/fonts', import.meta.url)));
  },
};

export default defineConfig({
  root,
  base: '/',
  plugins: [react(), reportFonts],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    // The files are embedded compressed in the executable; no source maps.
    sourcemap: false,
    // The view supports module preloading itself; the polyfill would only watch every change to
    // the document while the first screen renders.
    modulePreload: { polyfill: false },
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['ui/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['ui/test/setup.ts'],
    // A run that finds no test file is a broken selection or configuration, never a pass.
    passWithNoTests: false,
    // Only a hang guard: the slowest test takes a few seconds on a quiet machine (the first test of
    // a file also pays for loading the page's modules into jsdom), and a machine busy enough to
    // run it ten times slower must still pass it.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
