// @vitest-environment node
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import postcss from 'postcss';
import tailwindcss from 'tailwindcss';
import { describe, expect, it } from 'vitest';
import config from '../../tailwind.config';

const stylesheet = readFileSync(fileURLToPath(new URL('./index.css', import.meta.url)), 'utf8');

/** The stylesheet generated for a page that uses exactly these class names. */
async function generate(classes: string): Promise<string> {
  const result = await postcss([
    tailwindcss({ ...config, content: [{ raw: `<div class="flex ${classes}"></div>`, extension: 'html' }] }),
  ]).process(stylesheet, { from: undefined });
  return result.css.replace(/\s+/g, ' ');
}

describe('theme stylesheet', () => {
  it.each([
    { cls: 'bg-kst-primary', css: 'background-color: rgb(0 255 170 / var(--tw-bg-opacity' },
    { cls: 'bg-kst-primary/10', css: 'background-color: rgb(0 255 170 / 0.1)' },
    { cls: 'border-kst-border/50', css: 'border-color: rgb(42 42 60 / 0.5)' },
    { cls: 'text-kst-text-dim', css: 'color: rgb(107 114 128 / var(--tw-text-opacity' },
    { cls: 'text-kst-text-muted', css: 'color: rgb(156 163 175 / var(--tw-text-opacity' },
    { cls: 'bg-kst-surface-alt', css: 'background-color: rgb(22 33 62 / var(--tw-bg-opacity' },
    { cls: 'bg-kst-primary-hover', css: 'background-color: rgb(0 230 154 / var(--tw-bg-opacity' },
    { cls: 'text-kst-success', css: 'color: rgb(34 197 94 / var(--tw-text-opacity' },
    { cls: 'bg-kst-warning/20', css: 'background-color: rgb(245 158 11 / 0.2)' },
    { cls: 'border-kst-error', css: 'border-color: rgb(239 68 68 / var(--tw-border-opacity' },
    { cls: 'text-kst-info', css: 'color: rgb(59 130 246 / var(--tw-text-opacity' },
    { cls: 'font-mono', css: 'font-family: "Space Mono", monospace' },
    { cls: 'font-sans', css: 'font-family: Inter, system-ui, sans-serif' },
    { cls: 'shadow-glow', css: '0 0 12px rgb(0 255 170 / 0.25)' },
    { cls: 'shadow-glow-sm', css: '0 0 8px rgb(0 255 170 / 0.25)' },
    { cls: 'animate-slide-in', css: 'animation: slideIn 0.2s ease-out' },
    { cls: 'kst-glow', css: '.kst-glow { box-shadow: 0 0 20px #00ffaa26' },
    { cls: 'kst-input', css: '.kst-input:focus { outline: none; box-shadow: 0 0 0 2px #00ffaa4d' },
  ])('$cls', async ({ cls, css }) => {
    expect(await generate(cls)).toContain(css);
  });

  it('the base rules: no page scroll or selection, selectable fields, the surface colours', async () => {
    const css = await generate('flex');
    for (const rule of [
      '--kst-primary: #00ffaa',
      'font-family: Inter, system-ui, -apple-system, sans-serif; background: var(--kst-bg)',
      'user-select: none; overflow: hidden',
      'background: var(--kst-surface); color: #ffffff; -webkit-user-select: text; user-select: text',
      'button:focus-visible { outline: none; box-shadow: 0 0 0 2px #00ffaa4d',
      '::-webkit-scrollbar { width: 6px; height: 6px',
    ]) {
      expect(css).toContain(rule);
    }
    // Marker classes that nobody uses generate nothing.
    expect(css).not.toContain('.kst-glow');
  });
});
