import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ScreenshotStrip } from './ScreenshotStrip';

const shots = (n: number) => Array.from({ length: n }, (_, i) => `https://img.example/${i + 1}.png`);
const shown = () => [...document.querySelectorAll('img')].map((img) => img.getAttribute('alt'));

afterEach(cleanup);

describe('ScreenshotStrip', () => {
  it('shows a placeholder without pictures', () => {
    render(<ScreenshotStrip srcs={[]} />);
    expect(screen.getByText('No screenshots')).toBeInTheDocument();
  });

  it('shows up to three pictures with no arrows', () => {
    render(<ScreenshotStrip srcs={shots(3)} />);
    expect(shown()).toEqual(['Screenshot 1', 'Screenshot 2', 'Screenshot 3']);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('scrolls five pictures through the offsets 0 to 3', async () => {
    const user = userEvent.setup();
    render(<ScreenshotStrip srcs={shots(5)} />);
    expect(screen.queryByLabelText('Previous screenshots')).toBeNull();
    for (let offset = 1; offset <= 3; offset++) await user.click(screen.getByLabelText('Next screenshots'));
    expect(shown()).toEqual(['Screenshot 4', 'Screenshot 5']);
    expect(screen.queryByLabelText('Next screenshots')).toBeNull();
    await user.click(screen.getByLabelText('Previous screenshots'));
    expect(shown()).toEqual(['Screenshot 3', 'Screenshot 4', 'Screenshot 5']);
  });

  it('stays in range when the list shrinks while scrolled', async () => {
    const user = userEvent.setup();
    const { rerender } = render(<ScreenshotStrip srcs={shots(6)} />);
    for (let i = 0; i < 4; i++) await user.click(screen.getByLabelText('Next screenshots'));
    rerender(<ScreenshotStrip srcs={shots(2)} />);
    expect(shown()).toEqual(['Screenshot 1', 'Screenshot 2']);
  });
});
