import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { applyWebFontsWhenLoaded } from './webFonts';

const page = new DOMParser().parseFromString(
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'index.html'), 'utf8'),
  'text/html',
);
const pageFontsLink = () => page.querySelector<HTMLLinkElement>('link[data-web-fonts]');

function installFontsLink(loaded: boolean): HTMLLinkElement {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.media = 'print';
  link.setAttribute('data-web-fonts', '');
  link.href = pageFontsLink()!.href;
  if (loaded) Object.defineProperty(link, 'sheet', { value: {} });
  document.head.append(link);
  return link;
}

afterEach(() => document.head.querySelectorAll('link').forEach((link) => link.remove()));

describe('web fonts', () => {
  it('index.html asks for every family once, without blocking the first paint', () => {
    const link = pageFontsLink()!;
    expect(link.rel).toBe('stylesheet');
    // A stylesheet whose media does not match the screen neither blocks rendering nor scripts.
    expect(link.media).toBe('print');
    const url = new URL(link.href);
    expect(url.origin + url.pathname).toBe('https://fonts.googleapis.com/css2');
    expect(url.searchParams.getAll('family')).toEqual([
      'Inter:wght@400;500;600;700',
      'JetBrains Mono:wght@400;500',
      'Space Mono:wght@400;700',
      'Montserrat:wght@700;800;900',
      'Oswald:wght@600;700',
      'Poppins:wght@700;800',
    ]);
    expect(url.searchParams.get('display')).toBe('swap');
    // The preconnect hints stay, the font files' host cross-origin.
    const hints = [...page.querySelectorAll<HTMLLinkElement>('link[rel="preconnect"]')];
    expect(hints.map((hint) => [hint.href, hint.hasAttribute('crossorigin')])).toEqual([
      ['https://fonts.googleapis.com/', false],
      ['https://fonts.gstatic.com/', true],
    ]);
  });

  it('applies the stylesheet to the screen when it arrives, and not before', () => {
    const link = installFontsLink(false);
    applyWebFontsWhenLoaded();
    expect(link.media).toBe('print');
    link.dispatchEvent(new Event('error'));
    expect(link.media).toBe('print');
    link.dispatchEvent(new Event('load'));
    expect(link.media).toBe('all');
  });

  it('applies a stylesheet that arrived before the bootstrap ran at once', () => {
    const link = installFontsLink(true);
    applyWebFontsWhenLoaded();
    expect(link.media).toBe('all');
  });

  it('does nothing on a page without the link', () => {
    expect(() => applyWebFontsWhenLoaded()).not.toThrow();
  });
});
