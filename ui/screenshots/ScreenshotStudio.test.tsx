import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import type { DragDropEvent, ShellEvent } from '../shell/event';
import { ScreenshotStudio } from './ScreenshotStudio';
import type { ExportJob, ExportStages } from './exportSlides';
import { WorkerPngPool } from './pngEncoder';
import { importConfigFile } from '../connections/configImport';
import { importOptions, importTargets } from '../connections/importTargets';
import { sampleTemplate } from '../connections/testFixtures';

// Screenshots the default slides start with, by slide position; the page offers no way to show
// one image on two slides, which removing it from the gallery must still handle.
const seed = vi.hoisted(() => ({ paths: [] as string[] }));
vi.mock('./templates', async (original) => {
  const actual = await original<typeof import('./templates')>();
  return {
    ...actual,
    createDefaultSlides: (now?: number) =>
      actual.createDefaultSlides(now).map((s, i) => ({ ...s, filePath: seed.paths[i] ?? s.filePath })),
  };
});

// The page draws nine slide previews; on a busy machine one test can take several seconds.
vi.setConfig({ testTimeout: 30_000 });

let ipc: FakeIpc;
let dialogAnswer: () => unknown;
let dropHandlers: Array<(e: ShellEvent<DragDropEvent>) => void>;

function drop(paths: string[]) {
  act(() => dropHandlers.forEach((h) => h({ event: 'drag-drop', payload: { type: 'drop', paths, position: { x: 1, y: 1 } } })));
}

beforeEach(() => {
  dialogAnswer = () => null;
  dropHandlers = [];
  ipc = installFakeIpc((cmd) => {
    if (cmd === 'plugin:dialog|open') return dialogAnswer();
    // An empty database: the copy panel beside the slides finds no app.
    if (cmd === 'plugin:sql|load') return 'sqlite:kestrava.db';
    if (cmd === 'plugin:sql|execute') return [0, 0];
    if (cmd === 'plugin:sql|select') return [];
    throw `Command ${cmd} not found`;
  });
  window.__KESTRAVA_IPC__!.listen = async (_event, handler) => {
    dropHandlers.push(handler as (e: ShellEvent<DragDropEvent>) => void);
    return () => {
      dropHandlers = dropHandlers.filter((h) => h !== handler);
    };
  };
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  ipc.uninstall();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  seed.paths = [];
});

const tiles = () => Array.from(document.querySelectorAll('[data-gallery-tile]')).map((t) => t.getAttribute('data-gallery-tile'));

async function renderStudio(props: Partial<Parameters<typeof ScreenshotStudio>[0]> = {}) {
  const view = render(<ScreenshotStudio onBack={() => {}} {...props} />);
  await waitFor(() => expect(dropHandlers.length).toBe(props.shown === false ? 0 : 1));
  return view;
}

async function upload(answer: unknown) {
  dialogAnswer = () => answer;
  fireEvent.click(screen.getAllByRole('button', { name: /Upload/ })[0]);
  await waitFor(() => expect(ipc.callsOf('plugin:dialog|open').length).toBeGreaterThan(0));
  await ipc.settled();
  // Past the quiet time after the dialog.
  await act(() => new Promise((r) => setTimeout(r, 320)));
}

describe('gallery', () => {
  it('keeps one entry per file across the dialog and drops, by extension in any case', async () => {
    await renderStudio();
    await upload(['/s/a.png', '/s/b.jpg', '/s/a.png']);
    expect(ipc.callsOf('plugin:dialog|open')[0].args.options).toMatchObject({
      multiple: true,
      filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp'] }],
    });
    drop(['/s/a.png', '/s/C.PNG', '/s/d.gif', '/s/e.webp']);
    expect(tiles()).toEqual(['/s/a.png', '/s/b.jpg', '/s/C.PNG', '/s/e.webp']);
    expect(screen.getByText('Gallery (4)')).toBeInTheDocument();
  });

  it('takes drops again after a dialog that failed', async () => {
    await renderStudio();
    dialogAnswer = () => {
      throw 'dialog unavailable';
    };
    fireEvent.click(screen.getAllByRole('button', { name: /Upload/ })[0]);
    await ipc.settled();
    await act(() => new Promise((r) => setTimeout(r, 320)));
    drop(['/s/a.png']);
    expect(tiles()).toEqual(['/s/a.png']);
  });

  it('ignores drops while hidden and listens again once shown', async () => {
    const view = await renderStudio({ shown: false });
    expect(dropHandlers).toHaveLength(0);
    view.rerender(<ScreenshotStudio onBack={() => {}} shown />);
    await waitFor(() => expect(dropHandlers).toHaveLength(1));
    view.rerender(<ScreenshotStudio onBack={() => {}} shown={false} />);
    await waitFor(() => expect(dropHandlers).toHaveLength(0));
  });

  it('auto-assigns three images to the first three of five empty slides', async () => {
    await renderStudio();
    drop(['/s/1.png', '/s/2.png', '/s/3.png', '/s/4.png', '/s/5.png', '/s/6.png']);
    // Three images go to slides 2, 5 and 7 by click: five slides stay empty, three images free.
    fireEvent.click(screen.getByRole('button', { name: 'Slide 2' }));
    fireEvent.click(within(tileOf('/s/1.png')).getByText('Click to assign'));
    fireEvent.click(screen.getByRole('button', { name: 'Slide 5' }));
    fireEvent.click(within(tileOf('/s/2.png')).getByText('Click to assign'));
    fireEvent.click(screen.getByRole('button', { name: 'Slide 7' }));
    fireEvent.click(within(tileOf('/s/5.png')).getByText('Click to assign'));
    expect(within(tileOf('/s/1.png')).getByText('Assigned')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Auto-assign 3 to empty slots' }));
    expect(screen.getByRole('button', { name: 'All (6)' })).toBeEnabled();
    expect(screen.queryByText(/Auto-assign/)).toBeNull();
    const filled = [1, 2, 3, 4, 5, 6, 7, 8].filter((n) => screen.queryByRole('button', { name: `Clear slide ${n}` }));
    expect(filled).toEqual([1, 2, 3, 4, 5, 7]);
    fireEvent.click(screen.getByRole('button', { name: 'Slide 3' }));
    expect(screen.getByRole('button', { name: 'Export' })).toBeEnabled();
  });

  it('removing an image two slides show clears both, and only those', async () => {
    seed.paths = ['/s/1.png', '', '/s/1.png', '/s/2.png'];
    await renderStudio();
    drop(['/s/1.png', '/s/2.png']);
    expect(within(tileOf('/s/1.png')).getByText('Assigned')).toBeInTheDocument();
    const filled = () => [1, 2, 3, 4, 5, 6, 7, 8].filter((n) => screen.queryByRole('button', { name: `Clear slide ${n}` }));
    expect(filled()).toEqual([1, 3, 4]);
    fireEvent.click(within(tileOf('/s/1.png')).getByRole('button', { name: 'Remove image' }));
    expect(filled()).toEqual([4]);
    expect(tiles()).toEqual(['/s/2.png']);
    expect(screen.getByRole('button', { name: 'All (1)' })).toBeEnabled();
  });
});

function tileOf(path: string): HTMLElement {
  return document.querySelector(`[data-gallery-tile="${path}"]`) as HTMLElement;
}

describe('slides and controls', () => {
  it('clears the colour overrides when the selected slide takes another template', async () => {
    await renderStudio();
    fireEvent.input(screen.getByLabelText('Headline colour'), { target: { value: '#ff0000' } });
    expect(screen.getAllByRole('button', { name: 'Reset' })).toHaveLength(2);
    fireEvent.click(document.querySelector('[data-template-card="proof-coral"]')!);
    expect(screen.getAllByRole('button', { name: 'Reset' })).toHaveLength(1);
    fireEvent.input(screen.getByLabelText('Headline colour'), { target: { value: '#ff0000' } });
    // Slide 2 carries spa-dark, slide 1 now proof-coral.
    fireEvent.click(screen.getByRole('button', { name: 'Slide 2' }));
    expect(screen.getAllByRole('button', { name: 'Reset' })).toHaveLength(1);
  });

  it('creates, edits in place and deletes a custom template, storing each change', async () => {
    await renderStudio();
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText('Template name...'), { target: { value: '  Mine ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const stored = () => JSON.parse(localStorage.getItem('kestrava-custom-templates') ?? '[]') as Array<{ id: string; name: string; css: string }>;
    expect(stored()).toHaveLength(1);
    const [{ id }] = stored();
    expect(stored()[0]).toMatchObject({ name: 'Mine', css: 'linear-gradient(160deg,#ff6b6b 0%,#f0932b 100%)', isCustom: true });
    // The selected slide took it.
    expect(document.querySelector(`[data-template-card="${id}"] span`)?.className).toContain('ring-kst-primary');
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    fireEvent.change(screen.getByPlaceholderText('Template name...'), { target: { value: 'Renamed' } });
    fireEvent.click(screen.getByRole('button', { name: 'Update' }));
    expect(stored().map((t) => [t.id, t.name])).toEqual([[id, 'Renamed']]);
    fireEvent.click(screen.getByRole('button', { name: 'Del' }));
    expect(stored()).toEqual([]);
    expect(document.querySelector('[data-template-card="bill-dark"] span')?.className).toContain('ring-kst-primary');
  });

  it('marks a template set while every slide carries it', async () => {
    await renderStudio();
    fireEvent.click(screen.getByRole('button', { name: /Mint Stack/ }));
    expect(screen.getByRole('button', { name: /Mint Stack/ })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(document.querySelector('[data-template-card="bill-navy"]')!);
    expect(screen.getByRole('button', { name: /Mint Stack/ })).toHaveAttribute('aria-pressed', 'false');
  });

  it('clamps a drag of the headline at -50 % of the slide width', async () => {
    await renderStudio();
    const stage = document.querySelector('[data-slide-preview="stage"]') as HTMLElement;
    const headline = stage.querySelector('[data-element="headline"]') as HTMLElement;
    const before = parseFloat(headline.style.left);
    fireEvent.mouseDown(headline, { clientX: 500, clientY: 300 });
    expect(stage.querySelector('[data-guides]')).not.toBeNull();
    fireEvent.mouseMove(window, { clientX: -5000, clientY: 300 });
    fireEvent.mouseUp(window);
    expect(stage.querySelector('[data-guides]')).toBeNull();
    const width = parseFloat(stage.style.width);
    expect(parseFloat(headline.style.left)).toBeCloseTo(before - width / 2, 1);
  });

  it('moves slide 3 right, selecting it at place 4; slide 1 cannot move left', async () => {
    await renderStudio();
    expect(screen.getByRole('button', { name: 'Move slide 1 left' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Slide 3' }));
    fireEvent.click(screen.getByRole('button', { name: 'Move slide 3 right' }));
    expect(screen.getByLabelText('Headline')).toHaveValue('More To Love');
    expect(screen.getByText(/Size \(Slide 4\)/)).toBeInTheDocument();
  });

  it('follows the mode at once and hides the device choice on tablets', async () => {
    await renderStudio();
    expect(screen.getByText('1080×1920')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '10" Tablet' }));
    expect(screen.getByText('1600×2560')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Pixel 9' })).toBeNull();
  });
});

describe('export from the page', () => {
  function recordingStages() {
    const jobs: ExportJob[] = [];
    let answer: (path: string | null) => void = () => {};
    const stages: ExportStages = {
      render: async (job) => {
        jobs.push(job);
        return document.createElement('canvas');
      },
      encoder: { take: async () => ({ png: Promise.resolve(new Blob([new Uint8Array([1])])) }) },
      save: () => new Promise((r) => (answer = r)),
      write: async () => {},
      free: () => {},
    };
    return { jobs, stages, answer: (p: string | null) => answer(p) };
  }

  it('gets the encoder ready once a shown page has a filled slide, not before', async () => {
    const rec = recordingStages();
    const warmUp = vi.fn();
    const stages = { ...rec.stages, encoder: { ...rec.stages.encoder, warmUp } };
    const view = await renderStudio({ exportStages: stages, shown: false });
    view.rerender(<ScreenshotStudio onBack={() => {}} exportStages={stages} />);
    await waitFor(() => expect(dropHandlers).toHaveLength(1));
    drop(['/s/1.png']);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(warmUp).not.toHaveBeenCalled();
    fireEvent.click(within(tileOf('/s/1.png')).getByText('Click to assign'));
    await waitFor(() => expect(warmUp).toHaveBeenCalledTimes(1));
  });

  it('exports slides 1, 3 and 8 as screenshot_1…3, as they were at the click', async () => {
    const rec = recordingStages();
    await renderStudio({ exportStages: rec.stages });
    drop(['/s/1.png', '/s/3.png', '/s/8.png']);
    for (const [slide, path] of [[1, '/s/1.png'], [3, '/s/3.png'], [8, '/s/8.png']] as const) {
      fireEvent.click(screen.getByRole('button', { name: `Slide ${slide}` }));
      fireEvent.click(within(tileOf(path)).getByText('Click to assign'));
    }
    fireEvent.click(screen.getByRole('button', { name: 'All (3)' }));
    await waitFor(() => expect(rec.jobs).toHaveLength(1));
    expect(screen.getByRole('button', { name: 'All (3)' })).toBeDisabled();
    // An edit while the dialog waits belongs to the next export.
    fireEvent.change(screen.getByLabelText('Headline'), { target: { value: 'Edited later' } });
    fireEvent.click(screen.getByRole('button', { name: 'Slide 3' }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear slide 3' }));
    for (let i = 0; i < 3; i += 1) {
      await waitFor(() => expect(rec.jobs).toHaveLength(i + 1));
      await act(async () => rec.answer(`/out/${i}.png`));
    }
    await waitFor(() => expect(screen.getByText('Done!')).toBeInTheDocument());
    expect(rec.jobs.map((j) => [j.fileName, j.inputs.slideIndex, j.inputs.slide.headline])).toEqual([
      ['screenshot_1.png', 0, 'Your Headline'],
      ['screenshot_2.png', 2, 'More To Love'],
      ['screenshot_3.png', 7, 'Get Started'],
    ]);
  });
});

describe('custom templates stored by other pages', () => {
  const key = 'kestrava-custom-templates';
  const first = { ...sampleTemplate, id: 'custom-first', name: 'First' };
  const stored = () => (JSON.parse(localStorage.getItem(key) ?? '[]') as Array<{ name: string }>).map((t) => t.name);
  const listed = () =>
    Array.from(document.querySelectorAll('[data-template-card^="custom-"]')).map((c) => c.getAttribute('title'));
  const cardOf = (name: string) =>
    document.querySelector(`[data-template-card][title="${name}"]`)!.parentElement as HTMLElement;

  // The Team tab's "Load Team Config" with the real template storage; the settings go nowhere.
  const importTeamTemplate = () =>
    act(async () => {
      const file = { version: '1.3.0', teamName: 'Acme', apps: [], screenshotTemplates: [{ ...sampleTemplate, id: 'custom-imported', name: 'Imported' }] };
      const { message } = await importConfigFile(file, 'team', { ...importTargets, save: async () => {} }, importOptions);
      expect(message).toContain('1 screenshot template(s) imported.');
    });

  type Step = 'hide' | 'show' | 'import' | 'create' | 'edit first' | 'delete first' | 'storage full';

  async function play(steps: Step[]) {
    localStorage.setItem(key, JSON.stringify([first]));
    const view = await renderStudio();
    for (const step of steps) {
      if (step === 'hide' || step === 'show') view.rerender(<ScreenshotStudio onBack={() => {}} shown={step === 'show'} />);
      else if (step === 'import') await importTeamTemplate();
      else if (step === 'storage full') {
        vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        });
      } else if (step === 'delete first') fireEvent.click(within(cardOf('First')).getByRole('button', { name: 'Del' }));
      else {
        if (step === 'create') fireEvent.click(screen.getByRole('button', { name: 'Create' }));
        else fireEvent.click(within(cardOf('First')).getByRole('button', { name: 'Edit' }));
        fireEvent.change(screen.getByPlaceholderText('Template name...'), { target: { value: step === 'create' ? 'Made here' : 'First edited' } });
        fireEvent.click(screen.getByRole('button', { name: step === 'create' ? 'Save' : 'Update' }));
      }
    }
    return view;
  }

  it.each<[string, Step[], string[], string[]]>([
    ['imported while hidden, listed once shown', ['hide', 'import', 'show'], ['First', 'Imported'], ['First', 'Imported']],
    ['the first deleted after that', ['hide', 'import', 'show', 'delete first'], ['Imported'], ['Imported']],
    ['the first deleted while the page did not know of it', ['import', 'delete first'], ['Imported'], ['Imported']],
    ['one created meanwhile', ['import', 'create'], ['First', 'Imported', 'Made here'], ['First', 'Imported', 'Made here']],
    ['the first edited meanwhile', ['hide', 'import', 'show', 'edit first'], ['First edited', 'Imported'], ['First edited', 'Imported']],
  ])('a team import: %s', async (_label, steps, expectListed, expectStored) => {
    await play(steps);
    expect(listed()).toEqual(expectListed);
    expect(stored()).toEqual(expectStored);
  });

  it('says on the page when the storage refuses a change, keeps it, and stores it with the next change', async () => {
    const view = await play(['storage full', 'create']);
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Custom templates could not be saved: The quota has been exceeded. Changes stay here until Kestrava closes.',
    );
    expect(listed()).toEqual(['First', 'Made here']);
    vi.mocked(Storage.prototype.setItem).mockRestore();
    expect(stored()).toEqual(['First']);
    // Shown again, the stored list read anew still carries the change not stored.
    await importTeamTemplate();
    view.rerender(<ScreenshotStudio onBack={() => {}} shown={false} />);
    view.rerender(<ScreenshotStudio onBack={() => {}} shown />);
    expect(listed()).toEqual(['First', 'Imported', 'Made here']);
    fireEvent.click(within(cardOf('First')).getByRole('button', { name: 'Del' }));
    expect(stored()).toEqual(['Imported', 'Made here']);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('a stored template list the page cannot read', () => {
  const key = 'kestrava-custom-templates';
  const backup = 'kestrava-custom-templates-backup';
  const first = { ...sampleTemplate, id: 'custom-first', name: 'First' };
  const listed = () =>
    Array.from(document.querySelectorAll('[data-template-card^="custom-"]')).map((c) => c.getAttribute('title'));

  it.each([
    ['the list inside an object', JSON.stringify({ templates: [first] }), 'the stored value is an object, not a list'],
    ['text cut off', JSON.stringify([first]).slice(0, 30), 'the stored text is not valid JSON'],
  ])('%s: says why, and a save keeps the stored text under the backup key first', async (_label, text, reason) => {
    localStorage.setItem(key, text);
    await renderStudio();
    expect(screen.getByRole('alert')).toHaveTextContent(
      `Custom templates could not be read: ${reason}. Saving a template keeps the stored text under ${backup} first.`,
    );
    expect(localStorage.getItem(key)).toBe(text);
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    fireEvent.change(screen.getByPlaceholderText('Template name...'), { target: { value: 'Made here' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('status')).toHaveTextContent(
      `The custom templates stored before could not be read; their text is kept under ${backup}.`,
    );
    expect(screen.queryByRole('alert')).toBeNull();
    expect(localStorage.getItem(backup)).toBe(text);
    expect((JSON.parse(localStorage.getItem(key)!) as Array<{ name: string }>).map((t) => t.name)).toEqual(['Made here']);
    expect(listed()).toEqual(['Made here']);
  });

  it('read again on showing, keeps the list it showed', async () => {
    localStorage.setItem(key, JSON.stringify([first]));
    const view = await renderStudio();
    view.rerender(<ScreenshotStudio onBack={() => {}} shown={false} />);
    localStorage.setItem(key, '[{"id":');
    view.rerender(<ScreenshotStudio onBack={() => {}} shown />);
    expect(listed()).toEqual(['First']);
    expect(screen.getByRole('alert')).toHaveTextContent('Custom templates could not be read: the stored text is not valid JSON.');
    expect(localStorage.getItem(key)).toBe('[{"id":');
    // Mended elsewhere, it is read again on Retry.
    localStorage.setItem(key, JSON.stringify([first, { ...first, id: 'custom-second', name: 'Second' }]));
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Retry' }));
    expect(listed()).toEqual(['First', 'Second']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('two templates created in one millisecond are both stored, each under its own id', async () => {
    localStorage.setItem(key, JSON.stringify([{ ...first, id: 'custom-1234' }]));
    await renderStudio();
    for (const name of ['One', 'Two']) {
      fireEvent.click(screen.getByRole('button', { name: 'Create' }));
      fireEvent.change(screen.getByPlaceholderText('Template name...'), { target: { value: name } });
      const clock = vi.spyOn(Date, 'now').mockReturnValue(1234);
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      clock.mockRestore();
    }
    const ids = (JSON.parse(localStorage.getItem(key)!) as Array<{ id: string; name: string }>).map((t) => [t.id, t.name]);
    expect(ids).toEqual([['custom-1234', 'First'], ['custom-1235', 'One'], ['custom-1236', 'Two']]);
    expect(listed()).toEqual(['First', 'One', 'Two']);
  });

  it('a stored list with a colour nested 20,000 deep is unreadable: the page draws, says so, and keeps the text', async () => {
    const deep = '['.repeat(20_000) + ']'.repeat(20_000);
    const text = JSON.stringify([first]).replace(/^\[/, `[{"id":"custom-deep","name":"Deep","stops":[{"offset":0,"color":${deep}}],"css":"x","headlineColor":${deep},"subtitleColor":"#fff","phoneFrame":"dark","accentColor":"#fff"},`);
    localStorage.setItem(key, text);
    await renderStudio();
    expect(listed()).toEqual([]);
    expect(screen.getByText(/Custom templates could not be read: .*nested/)).toBeInTheDocument();
    expect(localStorage.getItem(key)).toBe(text);
  });
});

describe('imported templates on the page', () => {
  it('lists and exports the ones the checks accept, and none of the refused', async () => {
    const jobs: ExportJob[] = [];
    const stages: ExportStages = {
      render: async (job) => (jobs.push(job), document.createElement('canvas')),
      encoder: { take: async () => ({ png: Promise.resolve(new Blob([new Uint8Array([1])])) }) },
      save: async () => '/out/1.png',
      write: async () => {},
      free: () => {},
    };
    const view = await renderStudio({ exportStages: stages, shown: false });
    const good = { ...sampleTemplate, id: 'custom-good', name: 'Good', stops: [{ offset: 0, color: 'navy' }, { offset: 1, color: '#abc' }] };
    const file = {
      version: '1.3.0',
      teamName: 'Acme',
      apps: [],
      screenshotTemplates: [good, { ...good, id: 'custom-2', headlineColor: 'inherit' }, { ...good, id: 'spa-dark', name: 'Hidden' }],
    };
    const { notes } = await importConfigFile(file, 'team', { ...importTargets, save: async () => {} }, importOptions);
    expect(notes).toHaveLength(2);
    view.rerender(<ScreenshotStudio onBack={() => {}} exportStages={stages} shown />);
    await waitFor(() => expect(dropHandlers).toHaveLength(1));
    expect(Array.from(document.querySelectorAll('[data-template-card^="custom-"]')).map((c) => c.getAttribute('title'))).toEqual(['Good']);
    fireEvent.click(document.querySelector('[data-template-card="custom-good"]')!);
    const stage = document.querySelector('[data-slide-preview="stage"]') as HTMLElement;
    expect(stage.style.background).toContain('navy');
    drop(['/s/1.png']);
    fireEvent.click(within(tileOf('/s/1.png')).getByText('Click to assign'));
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    await waitFor(() => expect(screen.getByText('Saved!')).toBeInTheDocument());
    expect(jobs.map((j) => [j.inputs.template.id, j.inputs.template.stops])).toEqual([['custom-good', good.stops]]);
  });
});

/** The page exporting through a worker pool of two on the given workers, with slide 1 filled. */
async function studioWithPool(makeWorker: () => unknown) {
  vi.stubGlobal('createImageBitmap', async () => ({ width: 1, height: 1, close() {} }));
  const encoder = new WorkerPngPool(() => makeWorker() as Worker, 2, 2);
  const stages: ExportStages = {
    render: async () => document.createElement('canvas'),
    encoder,
    save: async () => '/out/1.png',
    write: async () => {},
    free: () => {},
  };
  await renderStudio({ exportStages: stages });
  drop(['/s/1.png']);
  fireEvent.click(within(tileOf('/s/1.png')).getByText('Click to assign'));
  return { exportButton: screen.getByRole('button', { name: 'Export' }), allButton: screen.getByRole('button', { name: 'All (1)' }) };
}

describe('a PNG encoder that never answers', () => {
  it('fails the slide after 30 s, replaces the worker and gives both export buttons back', async () => {
    const workers: Array<{ postMessage: ReturnType<typeof vi.fn>; terminate: ReturnType<typeof vi.fn> }> = [];
    const { exportButton, allButton } = await studioWithPool(() => {
      const worker = { postMessage: vi.fn(), terminate: vi.fn(), onmessage: null, onerror: null };
      workers.push(worker);
      return worker;
    });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(exportButton);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(workers).toHaveLength(1);
    expect(workers[0].postMessage).toHaveBeenCalledTimes(1);
    expect(exportButton).toBeDisabled();
    expect(allButton).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(29_000));
    expect(exportButton).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(screen.getByText('Failed')).toBeInTheDocument();
    expect(workers[0].terminate).toHaveBeenCalled();
    expect(exportButton).toBeEnabled();
    expect(allButton).toBeEnabled();
    // The next export goes to a new worker.
    fireEvent.click(allButton);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(workers).toHaveLength(2);
    expect(workers[1].postMessage).toHaveBeenCalledTimes(1);
  });
});

describe('a PNG encoder that refuses the slide it is sent', () => {
  it('fails each refused export at once with the buttons back, and the third export saves', async () => {
    type Posted = { id: number };
    const workers: Array<{ posted: Posted[]; onmessage: ((e: MessageEvent) => void) | null; terminate: ReturnType<typeof vi.fn> }> = [];
    let refusals = 2;
    const { exportButton, allButton } = await studioWithPool(() => {
      const worker = {
        posted: [] as Posted[],
        onmessage: null,
        onerror: null,
        terminate: vi.fn(),
        postMessage(message: Posted) {
          if (refusals > 0) {
            refusals -= 1;
            throw new DOMException('An ImageBitmap could not be cloned.', 'DataCloneError');
          }
          worker.posted.push(message);
        },
      };
      workers.push(worker);
      return worker;
    });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (const button of [exportButton, allButton]) {
      fireEvent.click(button);
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(screen.getByText('Failed')).toBeInTheDocument();
      expect(exportButton).toBeEnabled();
      expect(allButton).toBeEnabled();
    }
    fireEvent.click(exportButton);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const [worker] = workers.filter((w) => w.posted.length > 0);
    act(() => worker.onmessage?.({ data: { id: worker.posted[0].id, bytes: new Uint8Array([1]).buffer } } as MessageEvent));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('Saved!')).toBeInTheDocument();
    // No timer of the refused slides is left to stop a worker later.
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(workers.every((w) => w.terminate.mock.calls.length === 0)).toBe(true);
  });
});
