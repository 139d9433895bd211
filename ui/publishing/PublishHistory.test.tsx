import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { PublishHistory } from './PublishHistory';

const shell = sharedTestDatabase({ emptyBeforeEach: ['publish_logs'] });
afterEach(async () => {
  // Bookkeeping writes started without waiting finish before the database goes away.
  await new Promise((resolve) => setTimeout(resolve, 30));
  cleanup();
  vi.restoreAllMocks();
});

/** Logs a run `minutesAgo` before the database's now. */
function log(pkg: string, minutesAgo: number, status = 'success', track = 'production', errorMessage: string | null = null) {
  shell.raw
    .prepare(
      "INSERT INTO publish_logs (package_name, track, status, error_message, timestamp) VALUES (?, ?, ?, ?, datetime('now', ?))",
    )
    .run(pkg, track, status, errorMessage, `-${minutesAgo} minutes`);
}

describe('PublishHistory', () => {
  it('says so when there is nothing yet', async () => {
    render(<PublishHistory />);
    expect(await screen.findByText('No publish history yet')).toBeInTheDocument();
    expect(screen.getByText('Publish your first update to see it here')).toBeInTheDocument();
  });

  it('shows five of seven entries, newest first, and the rest on request', async () => {
    for (let i = 0; i < 7; i++) log(`com.app${i}.x`, i * 90);
    render(<PublishHistory />);
    expect(await screen.findByText('7 entries')).toBeInTheDocument();
    const names = () => screen.getAllByText(/^com\.app\d\.x$/).map((e) => e.textContent);
    expect(names()).toEqual(['com.app0.x', 'com.app1.x', 'com.app2.x', 'com.app3.x', 'com.app4.x']);
    expect(screen.getByText('Just now')).toBeInTheDocument();
    expect(screen.getByText('1h ago')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Show 2 more' }));
    expect(names()).toHaveLength(7);
  });

  it('keeps to one app and to the limit, without package names in compact mode', async () => {
    for (let i = 0; i < 12; i++) log('com.mine.app', i);
    log('com.other.app', 0);
    render(<PublishHistory packageName="com.mine.app" limit={10} compact />);
    expect(await screen.findByText('10 entries')).toBeInTheDocument();
    expect(screen.queryByText('com.mine.app')).toBeNull();
    expect(screen.queryByText('com.other.app')).toBeNull();
  });

  it('badges an empty track as internal and opens a failure to its message', async () => {
    log('com.a.b', 3 * 24 * 60, 'error', '', 'Publish failed at commit step');
    render(<PublishHistory />);
    expect(await screen.findByText('internal')).toBeInTheDocument();
    expect(screen.getByText('3d ago')).toBeInTheDocument();
    expect(screen.queryByText('Publish failed at commit step')).toBeNull();
    fireEvent.click(screen.getByRole('button', { expanded: false }));
    expect(screen.getByText('Publish failed at commit step')).toBeInTheDocument();
  });

  it('says why when the log cannot be read, instead of showing an empty history', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    shell.raw.exec('ALTER TABLE publish_logs RENAME TO publish_logs_gone');
    try {
      render(<PublishHistory />);
      expect(await screen.findByText(/^Could not load the publish history: no such table/)).toBeInTheDocument();
      expect(screen.queryByText('No publish history yet')).toBeNull();
      expect(console.error).toHaveBeenCalled();
    } finally {
      shell.raw.exec('ALTER TABLE publish_logs_gone RENAME TO publish_logs');
    }
  });
});
