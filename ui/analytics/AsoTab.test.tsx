import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import type { AsoCheck } from '../research/aso';
import { useNavigationStore } from '../stores/navigationStore';
import { AsoScoreCard, AsoScoreTab } from './AsoScoreTab';
import { BrandAuthorityPanel } from './BrandAuthorityPanel';
import { ConversionPanel } from './ConversionPanel';
import { reportName } from './asoScore';
import type { ConversionResult } from './prompts/growthPrompts';

const check = (label: string, score: number, maxScore: number): AsoCheck => ({ label, score, maxScore, tip: `tip of ${label}` });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ASO score header', () => {
  it.each([
    { points: 80, percent: '80%', verdict: 'Your listing is well optimized!', colour: 'text-green-400' },
    { points: 79, percent: '79%', verdict: 'Room for improvement — check the items below.', colour: 'text-amber-400' },
    { points: 50, percent: '50%', verdict: 'Room for improvement — check the items below.', colour: 'text-amber-400' },
    { points: 49, percent: '49%', verdict: 'Significant improvements needed for better discoverability.', colour: 'text-red-400' },
  ])('$points of 100 points: $percent, its line and colour', ({ points, percent, verdict, colour }) => {
    render(<AsoScoreCard checks={[check('App Name', points, 100)]} onGoToKeywords={() => {}} />);
    expect(screen.getByTestId('aso-percentage')).toHaveTextContent(percent);
    expect(screen.getByTestId('aso-percentage')).toHaveClass(colour);
    expect(screen.getByText(`${points} / 100 points`)).toBeInTheDocument();
    expect(screen.getByText(verdict)).toHaveClass(colour);
  });

  it('reads 0 % when the checks have no maximum', () => {
    render(<AsoScoreCard checks={[check('Category', 0, 0)]} onGoToKeywords={() => {}} />);
    expect(screen.getByTestId('aso-percentage')).toHaveTextContent('0%');
    expect(screen.getByText('0 / 0 points')).toBeInTheDocument();
  });

  it('offers no keyword help when every check has full marks', () => {
    render(<AsoScoreCard checks={[check('Keyword in Title', 10, 10), check('App Name', 15, 15)]} onGoToKeywords={() => {}} />);
    expect(screen.getByText('Your listing is well optimized!')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Improve Your Keyword Score' })).toBeNull();
  });

  it.each([
    { checks: [check('Keyword in Title', 5, 10), check('Keywords in Short Desc', 5, 5), check('App Name', 1, 15)], line: '1 keyword-related item can be improved.' },
    { checks: [check('Keyword in Title', 5, 10), check('KEYWORD DENSITY', 1, 5)], line: '2 keyword-related items can be improved.' },
  ])('counts the keyword items below full marks: $line', ({ checks, line }) => {
    const onGoToKeywords = vi.fn();
    render(<AsoScoreCard checks={checks} onGoToKeywords={onGoToKeywords} />);
    expect(screen.getByText(`${line} Use the AI Strategy tool in the Keywords tab for specific suggestions.`)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Improve Your Keyword Score' }));
    expect(onGoToKeywords).toHaveBeenCalledTimes(1);
  });

  it('bands each row by its share of its own maximum at 80 and 40 %', () => {
    render(<AsoScoreCard checks={[check('A', 8, 10), check('B', 4, 10), check('C', 3, 10)]} onGoToKeywords={() => {}} />);
    const rows = screen.getAllByRole('listitem');
    expect(rows.map((r) => r.getAttribute('data-tone'))).toEqual(['good', 'fair', 'poor']);
    expect(within(rows[1]).getByText('4/10')).toBeInTheDocument();
    expect(within(rows[2]).getByText('tip of C')).toBeInTheDocument();
  });
});

describe('AsoScoreTab', () => {
  beforeEach(() => {
    useNavigationStore.getState().setSelectedApp(null);
    useListingDraftStore.getState().reset();
  });

  it('asks for an app when none is selected', () => {
    render(<AsoScoreTab onGoToKeywords={() => {}} />);
    expect(screen.getByText('Select an app from the Dashboard first to see its ASO score.')).toBeInTheDocument();
  });

  it('keeps the last checks on screen while the next draft loads', () => {
    useNavigationStore.getState().setSelectedApp({ packageName: 'com.a', appName: 'A', isNew: false });
    useListingDraftStore.setState({ packageName: 'com.a', appName: 'Focus Timer Pro Deluxe', isLoading: false });
    render(<AsoScoreTab onGoToKeywords={() => {}} />);
    const name = () => within(screen.getByText('App Name').closest('li')!).getByText(/\/15$/).textContent;
    expect(name()).toBe('15/15');
    act(() => useListingDraftStore.setState({ packageName: 'com.b', appName: '', isLoading: true }));
    expect(name()).toBe('15/15');
    act(() => useListingDraftStore.setState({ appName: 'Tiny', isLoading: false }));
    expect(name()).toBe('5/15');
  });
});

const conversion = (rewrite: string): ConversionResult => ({
  overallScore: 62,
  summary: 'Persuasive enough.',
  categories: [{ name: 'Social Proof', score: 40, maxScore: 100, assessment: 'No reviews quoted.', rewrite }],
  topRewrite: { original: 'A timer app', improved: 'Finish what you start', reason: 'Benefit first' },
});

describe('ConversionPanel', () => {
  it.each([
    ['', false],
    ['Quote a review.', true],
  ])('a category rewrite of %j shows "Suggested Improvement": %s', (rewrite, shown) => {
    render(<ConversionPanel data={conversion(rewrite)} loading={false} error="" onAnalyze={() => {}} hasDescription />);
    expect(screen.getByText('62/100')).toBeInTheDocument();
    expect(screen.getByText('👥')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Social Proof/ }));
    expect(screen.getByText('No reviews quoted.')).toBeInTheDocument();
    expect(screen.queryByText('Suggested Improvement') !== null).toBe(shown);
    expect(screen.getByText('Highest-Impact Rewrite')).toBeInTheDocument();
    expect(screen.getByText('"Finish what you start"')).toBeInTheDocument();
  });

  it('asks for a description first and names its button by state', () => {
    const { rerender } = render(<ConversionPanel data={null} loading={false} error="" onAnalyze={() => {}} hasDescription={false} />);
    expect(screen.getByText('Add a description in the Listing Editor to analyze conversion psychology.')).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
    rerender(<ConversionPanel data={null} loading={false} error="" onAnalyze={() => {}} hasDescription />);
    expect(screen.getByRole('button', { name: 'Analyze Persuasion' })).toBeEnabled();
    rerender(<ConversionPanel data={conversion('')} loading error="Rate limit reached" onAnalyze={() => {}} hasDescription />);
    expect(screen.getByRole('button', { name: 'Analyzing…' })).toBeDisabled();
    expect(screen.getByRole('alert')).toHaveTextContent('Rate limit reached');
    // The earlier result stays under the error.
    expect(screen.getByText('Persuasive enough.')).toBeInTheDocument();
  });
});

describe('BrandAuthorityPanel', () => {
  it.each([
    [1, 'Analyze 1 App'],
    [3, 'Analyze 3 Apps'],
  ])('with %s saved apps the button reads %s', (count, label) => {
    render(<BrandAuthorityPanel data={null} loading={false} error="" onAnalyze={() => {}} hasApps appCount={count} />);
    expect(screen.getByRole('button', { name: label })).toBeInTheDocument();
  });

  it('shows factors and numbered actions of a result', () => {
    render(
      <BrandAuthorityPanel
        data={{ overallScore: 58, summary: 'Solid start.', factors: [{ label: 'Install Base', score: 10, maxScore: 25, detail: '15K installs' }], recommendations: ['Ship updates', 'Ask for reviews'] }}
        loading={false}
        error=""
        onAnalyze={() => {}}
        hasApps
        appCount={2}
      />,
    );
    expect(screen.getByRole('button', { name: 'Re-analyze' })).toBeInTheDocument();
    expect(screen.getByText('10/25')).toBeInTheDocument();
    expect(screen.getByText('Authority Building Actions')).toBeInTheDocument();
    expect(screen.getByText('2.').nextSibling).toHaveTextContent('Ask for reviews');
  });

  it('asks for saved apps first', () => {
    render(<BrandAuthorityPanel data={null} loading={false} error="" onAnalyze={() => {}} hasApps={false} appCount={0} />);
    expect(screen.getByText('Add apps to your Dashboard to analyze brand authority.')).toBeInTheDocument();
  });
});

it.each([
  ['Focus Timer', 'Focus Timer - Conversion Analysis'],
  ['', 'App - Conversion Analysis'],
  ['   ', 'App - Conversion Analysis'],
])('the report of app %j is named %s', (appName, name) => {
  expect(reportName(appName, 'Conversion Analysis')).toBe(name);
});
