import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import type { DragDropEvent, ShellEvent } from '../shell/event';
import { ScreenshotStudio } from './ScreenshotStudio';
import type { ExportJob, ExportStages } from './exportSlides';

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

  it('removing an image two slides show clears both', async () => {
    await renderStudio();
    drop(['/s/1.png']);
    fireEvent.click(within(tileOf('/s/1.png')).getByText('Click to assign'));
    // Apply All does not copy images, so put the image on slide 2 by moving slide 1 right.
    fireEvent.click(screen.getByRole('button', { name: 'Move slide 1 right' }));
    expect(screen.getByRole('button', { name: 'Clear slide 2' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Remove image' }));
    expect(screen.queryByRole('button', { name: /Clear slide/ })).toBeNull();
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
