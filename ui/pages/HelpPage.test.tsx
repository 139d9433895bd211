import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import { HelpPage } from './HelpPage';

let ipc: FakeIpc | undefined;
afterEach(() => {
  cleanup();
  ipc?.uninstall();
});

describe('HelpPage', () => {
  it('lists the shortcuts in order with their key caps', () => {
    render(<HelpPage />);
    const items = within(screen.getByRole('list')).getAllByRole('listitem');
    expect(items.map((item) => item.textContent)).toEqual([
      'Save current draftCtrl + S',
      'Open publish dialogCtrl + Enter',
      'Generate AI descriptions (in AI mode)Ctrl + G',
      'Close modals and dialogsEscape',
    ]);
    expect(screen.getByText('4. New apps open the Pre-Flight Wizard — complete all 8 steps')).toBeInTheDocument();
  });

  it.each([
    ['Google Play Console', 'https://play.google.com/console'],
    ['Google AI Studio', 'https://aistudio.google.com/'],
    ['Notion Integrations', 'https://www.notion.so/my-integrations'],
  ])('"%s" opens %s in the system browser', async (label, url) => {
    ipc = installFakeIpc(() => null);
    render(<HelpPage />);
    fireEvent.click(screen.getByRole('button', { name: label }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect.poll(() => ipc!.callsOf('plugin:opener|open_url')).toEqual([
      { cmd: 'plugin:opener|open_url', args: { url } },
    ]);
  });
});
