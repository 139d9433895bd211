import { beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import type { InvokeArgs } from '../shell/invoke';
import { useNavigationStore } from '../stores/navigationStore';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useAppSwitchFailure } from './appLoader';
import { AppSwitcher, stepIndex } from './AppSwitcher';

function play(cmd: string, args: InvokeArgs): unknown {
  switch (cmd) {
    case 'check_app_exists':
      throw 'not found';
    case 'create_edit':
      return { id: `edit-${String(args.packageName)}`, expiryTimeSeconds: null };
    case 'list_images':
      return [];
    case 'delete_edit':
      return null;
    default:
      throw `Command ${cmd} not found`;
  }
}

let failingSaves = false;
const shell = sharedTestDatabase({
  otherCommands: play,
  failWith: (query) => (failingSaves && query.includes('INTO drafts') ? 'disk I/O error' : undefined),
  emptyBeforeEach: ['apps', 'drafts', 'settings', 'audit_log'],
});

function addApps(...apps: [string, string][]) {
  // Newest last in the arguments: each is added a minute after the one before.
  apps.forEach(([pkg, name], i) => {
    shell.raw
      .prepare("INSERT INTO apps (package_name, app_name, is_new, added_at) VALUES (?, ?, ?, datetime('2026-01-01', ?))")
      .run(pkg, name, i % 2, `+${i} minutes`);
  });
}

const select = (packageName: string, appName = '') =>
  useNavigationStore.getState().setSelectedApp({ packageName, appName, isNew: false });
const selected = () => useNavigationStore.getState().selectedApp;
const playCalls = () => shell.ipc.calls.filter((c) => !c.cmd.startsWith('plugin:')).map((c) => `${c.cmd} ${String(c.args.packageName)}`);

resetPageState(shell, { quietWarnings: true });
beforeEach(() => {
  failingSaves = false;
  useAppSwitchFailure.getState().dismiss();
});

describe('stepIndex', () => {
  it.each([
    [0, 3, 1, 1],
    [2, 3, 1, 0],
    [-1, 3, 1, 0],
    [0, 3, -1, 2],
    [-1, 3, -1, 2],
    [2, 3, -1, 1],
  ] as const)('from %i of %i by %i is %i', (current, count, direction, expected) => {
    expect(stepIndex(current, count, direction)).toBe(expected);
  });
});

describe('AppSwitcher', () => {
  it('shows nothing without saved apps', async () => {
    const { container } = render(<AppSwitcher />);
    await shell.ipc.settled();
    expect(container).toBeEmptyDOMElement();
  });

  it('has no arrows with a single app', async () => {
    addApps(['com.a', 'Alpha']);
    render(<AppSwitcher />);
    expect(await screen.findByText('No app selected')).toBeInTheDocument();
    expect(screen.queryByTitle('Previous app')).toBeNull();
    expect(screen.queryByTitle('Next app')).toBeNull();
  });

  it('lists the apps newest first and loads the picked one', async () => {
    addApps(['com.a', 'Alpha'], ['com.b', ''], ['com.c', 'Gamma']);
    render(<AppSwitcher />);
    fireEvent.click(await screen.findByRole('button', { name: /No app selected/ }));
    const options = await screen.findAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['Gammacom.c', 'com.bcom.b', 'Alphacom.a']);
    fireEvent.click(options[1]);
    expect(selected()).toEqual({ packageName: 'com.b', appName: '', isNew: true });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByRole('button', { name: /com\.b/ })).toBeInTheDocument();
    await waitFor(() => expect(useListingDraftStore.getState()).toMatchObject({ packageName: 'com.b', isLoading: false }));
    expect(playCalls()).toEqual(['check_app_exists com.b', 'create_edit com.b', 'list_images com.b', 'list_images com.b', 'list_images com.b', 'delete_edit com.b']);
  });

  it('steps from an unlisted selection to the first or the last app, and wraps', async () => {
    addApps(['com.a', 'Alpha'], ['com.b', 'Beta'], ['com.c', 'Gamma']);
    select('com.gone', 'Gone');
    render(<AppSwitcher />);
    fireEvent.click(await screen.findByTitle('Next app'));
    expect(selected()?.packageName).toBe('com.c');
    select('com.gone', 'Gone');
    fireEvent.click(screen.getByTitle('Previous app'));
    expect(selected()?.packageName).toBe('com.a');
    fireEvent.click(screen.getByTitle('Next app'));
    expect(selected()?.packageName).toBe('com.c');
    fireEvent.click(screen.getByTitle('Previous app'));
    expect(selected()?.packageName).toBe('com.a');
  });

  it('changes only the selection when the draft already holds the picked app', async () => {
    addApps(['com.a', 'Alpha'], ['com.b', 'Beta']);
    useListingDraftStore.setState({ packageName: 'com.a', appName: 'Alpha draft' });
    select('com.b', 'Beta');
    render(<AppSwitcher />);
    fireEvent.click(await screen.findByTitle('Next app'));
    expect(selected()).toEqual({ packageName: 'com.a', appName: 'Alpha', isNew: false });
    await shell.ipc.settled();
    expect(playCalls()).toEqual([]);
    expect(useListingDraftStore.getState().appName).toBe('Alpha draft');
  });

  it('stays on the app whose edits could not be saved, shows why, and goes ahead once they can be', async () => {
    failingSaves = true;
    addApps(['com.a', 'Alpha'], ['com.b', 'Beta']);
    useListingDraftStore.setState({ packageName: 'com.a', appName: 'Alpha' });
    useListingDraftStore.getState().setField('shortDescription', 'Edited, never saved');
    select('com.a', 'Alpha');
    render(<AppSwitcher />);
    fireEvent.click(await screen.findByTitle('Next app'));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Could not save your edits to Alpha, so Beta was not opened: disk I/O error');
    expect(selected()).toEqual({ packageName: 'com.a', appName: 'Alpha', isNew: false });
    expect(screen.getByRole('button', { name: /Alpha/ })).toHaveAttribute('aria-haspopup', 'listbox');
    expect(useListingDraftStore.getState()).toMatchObject({ packageName: 'com.a', shortDescription: 'Edited, never saved', isDirty: true, isLoading: false });
    expect(playCalls()).toEqual([]);

    fireEvent.click(within(alert).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();

    failingSaves = false;
    fireEvent.click(screen.getByTitle('Next app'));
    await waitFor(() => expect(useListingDraftStore.getState()).toMatchObject({ packageName: 'com.b', isLoading: false }));
    expect(selected()?.packageName).toBe('com.b');
    expect(screen.queryByRole('alert')).toBeNull();
    const row = shell.raw.prepare('SELECT data FROM drafts WHERE package_name = ?').get('com.a') as { data: string };
    expect(JSON.parse(row.data)).toMatchObject({ shortDescription: 'Edited, never saved' });
  });

  it('reads the apps again when opened, and closes on a press outside', async () => {
    addApps(['com.a', 'Alpha']);
    select('com.a', 'Alpha');
    render(
      <div>
        <p>elsewhere</p>
        <AppSwitcher />
      </div>,
    );
    const main = await screen.findByRole('button', { name: /Alpha/ });
    shell.raw.prepare("INSERT INTO apps (package_name, app_name, added_at) VALUES ('com.new', 'Newcomer', '2027-01-01')").run();
    fireEvent.click(main);
    expect(await screen.findByRole('option', { name: /Newcomer/ })).toBeInTheDocument();
    expect(screen.getByRole('option', { name: /Alpha/ })).toHaveAttribute('aria-selected', 'true');
    expect(main).toHaveAttribute('aria-expanded', 'true');
    act(() => {
      fireEvent.mouseDown(screen.getByText('elsewhere'));
    });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByTitle('Next app')).toBeInTheDocument();
  });
});
