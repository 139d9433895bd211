// Screenshot Studio in the real window: screenshots dropped onto the window, slides exported
// through the native save dialog, the written PNGs read back through the asset protocol, and the
// copy panel against the Gemini fake.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { refusedTemplateChanges, sampleTemplate } from '../../ui/connections/testFixtures';
import { App, answerFileDialog, bodyText, pngImage, runSql, selectSql, sleep, visibleWindows, waitFor, xdotool } from './harness';

const pkg = 'com.morvaine.quorvelle';

function solidPng(width: number, height: number, [r, g, b]: [number, number, number]): Buffer {
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + x * 3);
  return pngImage(width, height, 2, Buffer.concat(Array.from({ length: height }, () => row)));
}

// 30×10: columns 10 to 19 red, the rest blue. Covering a 1080×1920 canvas keeps only the middle
// columns (about 12.2 to 17.8), so the whole width turns red, with room for the smoothing of the
// upscale; a stretched image would be blue at the edges.
function stripedPng(): Buffer {
  const row = Buffer.alloc(1 + 30 * 3);
  for (let x = 0; x < 30; x += 1) row.set(x >= 10 && x <= 19 ? [255, 0, 0] : [0, 0, 255], 1 + x * 3);
  return pngImage(30, 10, 2, Buffer.concat(Array.from({ length: 10 }, () => row)));
}

function ihdr(file: string): { width: number; height: number } {
  const bytes = readFileSync(file);
  expect(bytes.subarray(12, 16).toString('ascii')).toBe('IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

function near(actual: number[], expected: number[], tolerance = 4): boolean {
  return expected.every((v, i) => Math.abs(actual[i] - v) <= tolerance);
}

const hex = (h: string) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

// Each export waits on a save dialog answered with xdotool, which takes seconds on a busy machine.
describe('Screenshot Studio', () => {
  let app: App;
  let gemini: GeminiFake;
  let dir: string;
  let exportCount = 0;

  const js = <T>(body: string, ...args: unknown[]) => app.js<T>(body, ...args);

  async function clickButton(label: string | RegExp): Promise<void> {
    const source = label instanceof RegExp ? label.source : null;
    await waitFor(`button ${String(label)}`, () =>
      js<boolean>(
        `const [text, pattern] = arguments;
         const re = pattern ? new RegExp(pattern) : null;
         const b = [...document.querySelectorAll('button, [role="button"]')].find((el) => {
           if (el.disabled || el.offsetParent === null) return false;
           const t = (el.getAttribute('aria-label') || el.innerText || '').trim();
           return re ? re.test(t) : t === text;
         });
         if (!b) return false;
         b.click();
         return true;`,
        typeof label === 'string' ? label : '',
        source,
      ),
    );
  }

  const clickSelector = (selector: string) =>
    waitFor(`element ${selector}`, () =>
      js<boolean>(
        `const el = document.querySelector(arguments[0]);
         if (!el) return false;
         el.click();
         return true;`,
        selector,
      ),
    );

  const drop = (paths: string[]) =>
    app.invoke('plugin:event|emit', { event: 'drag-drop', payload: { type: 'drop', paths, position: { x: 10, y: 10 } } });

  async function assign(path: string): Promise<void> {
    await drop([path]);
    await waitFor(`gallery tile ${path}`, () =>
      js<boolean>(`return !!document.querySelector('[data-gallery-tile="' + CSS.escape(arguments[0]) + '"]');`, path),
    );
    await js(`document.querySelector('[data-gallery-tile="' + CSS.escape(arguments[0]) + '"] button').click();`, path);
  }

  // Every text the export status shows, recorded in the page: "Saved!" lasts two seconds, less
  // than answering a dialog with xdotool can take on a busy machine.
  const recordStatuses = () =>
    js(`window.__exportStatuses?.observer.disconnect();
        const seen = [];
        const read = () => {
          const text = document.querySelector('[data-export-status]')?.innerText ?? '';
          if (seen[seen.length - 1] !== text) seen.push(text);
        };
        const observer = new MutationObserver(read);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        read();
        window.__exportStatuses = { seen, observer };`);
  const statusShown = (text: string, timeoutMs: number) =>
    waitFor(`"${text}"`, async () => (await js<string[]>(`return window.__exportStatuses.seen;`)).includes(text) || undefined, timeoutMs);

  // Exports the selected slide through the save dialog and waits for "Saved!".
  async function exportSelected(): Promise<string> {
    exportCount += 1;
    const out = join(dir, `out-${exportCount}.png`);
    await recordStatuses();
    await clickButton(/^Export$/);
    await answerFileDialog(app, 'Save File', out);
    await statusShown('Saved!', 30_000);
    return out;
  }

  // Pixels of a written file, read back through the asset protocol.
  async function pixels(file: string, points: Array<[number, number]>): Promise<number[][]> {
    const answer = await app.jsAsync<number[][] | string>(
      `const [path, points, done] = arguments;
       const img = new Image();
       img.crossOrigin = 'anonymous';
       img.onload = () => {
         const c = document.createElement('canvas');
         c.width = img.naturalWidth;
         c.height = img.naturalHeight;
         const ctx = c.getContext('2d');
         ctx.drawImage(img, 0, 0);
         done(points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3))));
       };
       img.onerror = () => done('not loaded');
       img.src = 'asset://localhost/' + encodeURIComponent(path) + '?' + Math.random();`,
      file,
      points,
    );
    if (typeof answer === 'string') throw new Error(`${file}: ${answer}`);
    return answer;
  }

  beforeAll(async () => {
    gemini = await startGeminiFake();
    app = await App.start({ endpoints: { geminiBase: gemini.base } });
    dir = join(app.home, 'shots');
    mkdirSync(dir);
    writeFileSync(join(dir, 'blue.png'), solidPng(90, 200, [0x33, 0x66, 0xff]));
    writeFileSync(join(dir, 'blue3.png'), solidPng(90, 200, [0x33, 0x66, 0xff]));
    writeFileSync(join(dir, 'stripes.png'), stripedPng());
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    for (const [key, value] of [
      ['onboardingComplete', 'true'],
      ['geminiApiKey', 'e2e-key'],
    ]) {
      await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
    }
    await runSql(app, 'INSERT OR REPLACE INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 0, 1)', [pkg, 'Quorvelle']);
    await runSql(app, 'INSERT OR REPLACE INTO drafts (package_name, data) VALUES (?, ?)', [
      pkg,
      JSON.stringify({ packageName: pkg, appName: 'Quorvelle', category: 'Health', fullDescription: 'Quorvelle plays white noise for sleep.' }),
    ]);
    // Custom templates are read when the studio first opens.
    const template = (id: string, bgImage: string) => ({
      id,
      name: id,
      stops: [
        { offset: 0, color: '#000000' },
        { offset: 1, color: '#000000' },
      ],
      css: 'linear-gradient(160deg,#000000 0%,#000000 100%)',
      headlineColor: '#ffffff',
      subtitleColor: '#ffffff',
      phoneFrame: 'dark',
      layoutStyle: 'billboard',
      accentColor: 'rgb(0, 255, 170)',
      bgImage,
      isCustom: true,
    });
    await js(
      `localStorage.setItem('kestrava-custom-templates', arguments[0]);`,
      JSON.stringify([template('custom-stripes', join(dir, 'stripes.png')), template('custom-gone', join(dir, 'gone-bg.png')), { id: 5 }]),
    );
    await app.driver.navigate().refresh();
    await app.waitForPage();
    await clickButton('Screenshot Studio');
    await waitFor('the studio', () => js<boolean>(`return document.body.textContent.includes('Gallery (0)');`), 30_000);
  });

  afterAll(async () => {
    await app?.close();
    await gemini?.close();
  });

  it('exports a billboard slide at 1080×1920 with the screenshot in the device', async () => {
    await assign(join(dir, 'blue.png'));
    const out = await exportSelected();
    expect(ihdr(out)).toEqual({ width: 1080, height: 1920 });
    const [centre] = await pixels(out, [[540, 1146]]);
    expect(near(centre, hex('#3366ff')), String(centre)).toBe(true);
    writeFileSync('/tmp/h5-export-billboard.png', readFileSync(out));
  });

  it('exports a slide whose screenshot file is gone with a black screen', async () => {
    await clickButton('Slide 2');
    await clickSelector('[data-template-card="bill-dark"]');
    // Shown in the gallery and on the stage first, then deleted before the export.
    const doomed = join(dir, 'deleted.png');
    writeFileSync(doomed, solidPng(90, 200, [0x33, 0x66, 0xff]));
    await assign(doomed);
    await waitFor('the stage to show it', () =>
      js<boolean>(`return [...document.querySelectorAll('[data-slide-preview="stage"] img')].some((i) => i.complete && i.naturalWidth > 0);`),
    );
    rmSync(doomed);
    const out = await exportSelected();
    const [centre] = await pixels(out, [[540, 1146]]);
    expect(near(centre, [0, 0, 0]), String(centre)).toBe(true);
  });

  it('draws the workflow step and the Pixel 8 Pro camera, and the tablets without a camera', async () => {
    await clickButton('Slide 3');
    await clickSelector('[data-template-card="work-dark"]');
    await clickButton('Pixel 8 Pro');
    await assign(join(dir, 'blue3.png'));
    const phone = await exportSelected();
    const [step, camera] = await pixels(phone, [[505, 106], [540, 688]]);
    expect(near(step, hex('#00ffaa')), String(step)).toBe(true);
    expect(near(camera, hex('#1a1a2e')), String(camera)).toBe(true);
    writeFileSync('/tmp/h5-export-workflow.png', readFileSync(phone));

    await clickButton('7" Tablet');
    const seven = await exportSelected();
    expect(ihdr(seven)).toEqual({ width: 1200, height: 1920 });
    const [screen] = await pixels(seven, [[600, 687]]);
    expect(near(screen, hex('#3366ff')), String(screen)).toBe(true);

    await clickButton('10" Tablet');
    const ten = await exportSelected();
    expect(ihdr(ten)).toEqual({ width: 1600, height: 2560 });
    writeFileSync('/tmp/h5-export-tablet10.png', readFileSync(ten));
    await clickButton('Phone');
  });

  it('veils a proof slide without its screenshot', async () => {
    await clickButton('Slide 4');
    await clickSelector('[data-template-card="proof-coral"]');
    await assign(join(dir, 'deleted-4.png'));
    const out = await exportSelected();
    const [corner] = await pixels(out, [[2, 2]]);
    expect(near(corner, [179, 75, 75]), String(corner)).toBe(true);
    writeFileSync('/tmp/h5-export-proof.png', readFileSync(out));
  });

  it('covers the canvas with a background image, and fills #111 when it is gone', async () => {
    await clickButton('Slide 5');
    await clickSelector('[data-template-card="custom-stripes"]');
    await assign(join(dir, 'deleted-5.png'));
    const out = await exportSelected();
    const edges = await pixels(out, [[16, 1900], [1064, 1900]]);
    for (const p of edges) expect(near(p, [255, 0, 0]), String(p)).toBe(true);
    writeFileSync('/tmp/h5-export-bgimage.png', readFileSync(out));

    await clickSelector('[data-template-card="custom-gone"]');
    const gone = await exportSelected();
    const [fill] = await pixels(gone, [[16, 1900]]);
    expect(near(fill, [0x11, 0x11, 0x11]), String(fill)).toBe(true);
    // The malformed stored record was left out; the two good ones are offered.
    expect(await js<number>(`return document.querySelectorAll('[data-template-card^="custom-"]').length;`)).toBe(2);
  });

  it('draws Oswald from the bundled face, the same bytes every time', async () => {
    await clickButton('Slide 6');
    await clickSelector('[data-template-card="spa-dark"]');
    await assign(join(dir, 'deleted-6.png'));
    await clickButton('Oswald');
    const first = await exportSelected();
    const loaded = await js<boolean>(
      `return [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'Oswald' && f.status === 'loaded');`,
    );
    expect(loaded).toBe(true);
    const second = await exportSelected();
    expect(readFileSync(first).equals(readFileSync(second))).toBe(true);
    writeFileSync('/tmp/h5-export-split.png', readFileSync(first));
  });

  it('exports every filled slide with its own dialog, each file the same bytes as that slide exported alone', async () => {
    await clickButton('Slide 1');
    const firstAlone = await exportSelected();
    await clickButton('Slide 3');
    const thirdAlone = await exportSelected();
    const filled = await js<number>(
      `const b = [...document.querySelectorAll('button')].find((el) => /^All \\(\\d+\\)$/.test(el.innerText.trim()));
       return b ? Number(/\\d+/.exec(b.innerText)[0]) : 0;`,
    );
    expect(filled).toBe(6);
    await recordStatuses();
    await clickButton(/^All \(\d+\)$/);
    const outs = Array.from({ length: filled }, (_, i) => join(dir, `all-${i + 1}.png`));
    // The next dialog can open right after one closes, so each answer watches its own window.
    const answered = new Set<string>();
    for (const out of outs) {
      const [dialog] = await waitFor('the next "Save File" dialog', () => {
        const found = visibleWindows(app, '^Save File$').filter((id) => !answered.has(id));
        return found.length > 0 ? found : undefined;
      });
      answered.add(dialog);
      xdotool(app, 'windowfocus', '--sync', dialog);
      xdotool(app, 'key', '--window', dialog, 'ctrl+a');
      await sleep(300);
      xdotool(app, 'type', '--window', dialog, out);
      await sleep(500);
      for (let attempt = 0; attempt < 3 && visibleWindows(app, '^Save File$').includes(dialog); attempt += 1) {
        try {
          xdotool(app, 'key', '--window', dialog, 'Return');
        } catch {
          // it closed between the search and the key
        }
        await sleep(700);
      }
    }
    await statusShown('Done!', 60_000);
    for (const out of outs) expect(ihdr(out)).toEqual({ width: 1080, height: 1920 });
    expect(readFileSync(outs[0]).equals(readFileSync(firstAlone))).toBe(true);
    expect(readFileSync(outs[2]).equals(readFileSync(thirdAlone))).toBe(true);
  });

  it('audits the copy on the Gemini fake, goes stale on an edit and applies a suggestion', async () => {
    gemini.script({ text: JSON.stringify({ screenshots: [{ headline: 'a', score: 90 }, { headline: 'b', score: 40 }], overallScore: 80 }) });
    await clickButton('Analyze');
    await waitFor('"65/100"', async () => (await bodyText(app)).includes('65/100') || undefined);

    await clickButton('Slide 2');
    await app.js(`
      const input = document.querySelector('input:not([type])');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setter.call(input, 'Sleep Sounds Tonight');
      input.dispatchEvent(new Event('input', { bubbles: true }));`);
    await waitFor('"(stale)"', async () => (await bodyText(app)).includes('(stale)') || undefined);

    const suggestions = { text: JSON.stringify({ suggestions: ['One', 'Drift Off In Minutes', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight'] }) };
    gemini.script(suggestions, suggestions);
    await clickButton('AI Suggest');
    await waitFor('both suggestion replies', () => gemini.requests.length >= 3 || undefined);
    await waitFor('the usage rows', async () => {
      const rows = await selectSql<{ feature: string }>(app, 'SELECT feature FROM gemini_usage ORDER BY feature');
      const features = rows.map((r) => r.feature);
      return features.includes('headline-suggest') && features.includes('subtitle-suggest') ? features : undefined;
    });
    await clickSelector('[data-intel-row="2"] button');
    await clickButton('Apply');
    await waitFor('the applied headline', () =>
      js<boolean>(
        `return document.querySelector('input:not([type])').value === 'Drift Off In Minutes';`,
      ),
    );
    const shot = await app.driver.takeScreenshot();
    writeFileSync('/tmp/h5-page.png', Buffer.from(shot, 'base64'));
  });

  it('lists a template a team file brought while the studio waited hidden, exports it, and keeps it when another is saved', async () => {
    const teal = {
      stops: [
        { offset: 0, color: 'teal' },
        { offset: 1, color: 'rgb(0, 128, 128)' },
      ],
      css: 'linear-gradient(160deg,teal 0%,rgb(0, 128, 128) 100%)',
    };
    const template = (id: string, change: Record<string, unknown> = {}) => ({ ...sampleTemplate, id, name: id, ...teal, ...change });
    // Each refused one names its field; here the notes come from this window's own canvas.
    const refused = refusedTemplateChanges;
    const file = join(dir, 'team-config.json');
    writeFileSync(
      file,
      JSON.stringify({
        version: '1.3.0',
        teamName: 'Acme',
        developerName: 'Acme Dev',
        developerEmail: 'dev@acme.test',
        developerWebsite: '',
        developerPhone: '',
        approvalRequired: false,
        apps: [],
        screenshotTemplates: [template('custom-team'), ...refused.map(([change], i) => template(`custom-refused-${i}`, change))],
      }),
    );
    const galleryBefore = await js<string>(`return /Gallery \\(\\d+\\)/.exec(document.body.innerText)?.[0] ?? '';`);

    await clickButton('Collaboration');
    await clickButton('Team');
    await clickButton(/Load Team Config/);
    await answerFileDialog(app, 'Open File', file);
    await waitFor('the import result', async () => (await bodyText(app)).includes('Joined team "Acme".') || undefined, 30_000);
    const result = await js<{ message: string; notes: string[] }>(
      `const box = [...document.querySelectorAll('[role="status"]')].find((b) => b.innerText.includes('Joined team'));
       return { message: box.querySelector('p').innerText, notes: [...box.querySelectorAll('li')].map((li) => li.innerText) };`,
    );
    expect(result.message).toContain('1 screenshot template(s) imported.');
    expect(result.notes).toEqual(refused.map(([, note], i) => `Screenshot template ${i + 2} ignored: ${note}.`));

    await clickButton('Screenshot Studio');
    await waitFor('the imported card', () => js<boolean>(`return !!document.querySelector('[data-template-card="custom-team"]');`));
    // The same page, kept while hidden: its gallery is still there.
    expect(await js<string>(`return /Gallery \\(\\d+\\)/.exec(document.body.innerText)?.[0] ?? '';`)).toBe(galleryBefore);
    expect(await js<string[]>(`return [...document.querySelectorAll('[data-template-card^="custom-"]')].map((c) => c.dataset.templateCard);`)).toEqual([
      'custom-stripes',
      'custom-gone',
      'custom-team',
    ]);

    await clickButton('Slide 1');
    await assign(join(dir, 'blue.png')); // already there after the first export
    await clickSelector('[data-template-card="custom-team"]');
    const out = await exportSelected();
    const [corner] = await pixels(out, [[2, 2]]);
    expect(near(corner, [0, 128, 128]), String(corner)).toBe(true);

    await clickButton('Create');
    await js(
      `const input = document.querySelector('input[placeholder="Template name..."]');
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       setter.call(input, 'Made in the studio');
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await clickButton('Save');
    await waitFor('the new card', () => js<boolean>(`return !!document.querySelector('[data-template-card][title="Made in the studio"]');`));
    const stored = await js<Array<{ id: unknown; name?: string }>>(`return JSON.parse(localStorage.getItem('kestrava-custom-templates'));`);
    expect(stored.map((t) => t.name ?? t.id)).toEqual(['custom-stripes', 'custom-gone', 5, 'custom-team', 'Made in the studio']);
  });
});
