import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { AnalyticsPage } from './AnalyticsPage';

const shell = sharedTestDatabase({
  otherCommands: (cmd) => {
    throw `Command ${cmd} not found`;
  },
  emptyBeforeEach: ['apps', 'drafts', 'ai_cache'],
});

resetPageState(shell, { quietWarnings: true });

describe('AnalyticsPage', () => {
  it('shows the header with the switcher and the seven tabs in order, the first active', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.a', 'Alpha'), ('com.b', 'Beta')").run();
    const onBack = vi.fn();
    render(<AnalyticsPage onBack={onBack} />);
    expect(screen.getByRole('heading', { level: 1, name: 'Analytics & Intelligence' })).toBeInTheDocument();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual(['Dashboard', 'ASO Score', 'Keywords', 'Competitors', 'Reviews', 'Market Intel', 'Rank Tracker']);
    expect(tabs[0]).toHaveAttribute('aria-selected', 'true');
    expect(await within(screen.getByRole('banner')).findByTitle('Next app')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Back to Dashboard' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('switches the shown tab and keeps the choice', async () => {
    render(<AnalyticsPage onBack={() => {}} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Market Intel' }));
    expect(screen.getByRole('tab', { name: 'Market Intel' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tabpanel', { name: 'Market Intel' })).toHaveTextContent('Set a category in the Listing Editor to analyze entry barriers.');
    await waitFor(() => expect(screen.getByRole('tab', { name: 'Dashboard' })).toHaveAttribute('aria-selected', 'false'));
  });
});
