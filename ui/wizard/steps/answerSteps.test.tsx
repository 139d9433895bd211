import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useWizardStore } from '../useWizardStore';
import { defaultWizardSections } from '../wizardState';
import { WizardStepView } from '../WizardStepView';
import type { WizardStepId } from '../wizardSteps';

const pkg = 'com.morvaine.tidewell';
const store = () => useWizardStore.getState();

function showStep(step: WizardStepId) {
  act(() => {
    useWizardStore.setState({
      ...defaultWizardSections(pkg),
      packageName: pkg,
      currentStep: step,
      isLoaded: true,
      isDirty: false,
      completedSteps: new Set(),
      session: store().session + 1,
    });
  });
  return render(<WizardStepView />);
}

afterEach(() => {
  cleanup();
  act(() => store().resetWizard());
});

describe('Content Rating', () => {
  // Each question, the field it answers and the older field that must carry the same answer.
  const answers: ReadonlyArray<readonly [question: string, field: string, mirror: string | null]> = [
    ['Does your app contain any ratings-relevant content (e.g., sex, violence, language) downloaded as part of the app package (code, assets)?', 'hasRatingsContent', null],
    ['Does your app allow users to interact or exchange content with other users through voice, text, or sharing images or audio?', 'hasUserContentSharing', 'hasUserInteraction'],
    ["Does your app feature or promote content that isn't part of the initial download, but can be accessed from the app?", 'hasOnlineContent', 'hasDataSharing'],
    ['Does your app focus on promoting or selling items that are typically age-restricted such as cigarettes, alcohol, firearms, or gambling?', 'hasAgeRestrictedProducts', null],
    ["Does your app share the user's current and precise physical location with other users?", 'sharesLocationWithUsers', 'hasLocationSharing'],
    ['Does your app allow users to purchase digital goods?', 'allowsDigitalPurchases', 'hasInAppPurchases'],
    ['Does your app include cash rewards, gift cards, play-to-earn features, cryptocurrency rewards, or NFTs?', 'hasCryptoOrNfts', null],
    ['Is your app a web browser or search engine?', 'isWebBrowser', null],
    ['Is your app primarily a news or educational product?', 'isNewsOrEducational', null],
  ];

  it('asks exactly these questions, in this order', () => {
    showStep('content-rating');
    const asked = screen.getAllByRole('group').map((g) => g.getAttribute('aria-label'));
    expect(asked).toEqual(answers.map(([question]) => question));
  });

  it.each(answers)('answering "%s" sets %s and its mirror %s', (question, field, mirror) => {
    showStep('content-rating');
    const group = screen.getByRole('group', { name: question });
    const rating = () => store().contentRating as unknown as Record<string, boolean>;
    fireEvent.click(within(group).getByRole('button', { name: 'Yes' }));
    expect(rating()[field]).toBe(true);
    if (mirror) expect(rating()[mirror]).toBe(true);
    const others = Object.entries(rating()).filter(([k, v]) => v === true && k !== field && k !== mirror);
    expect(others).toEqual([]);
    expect(within(group).getByRole('button', { name: 'Yes' })).toHaveClass('text-kst-warning');
    fireEvent.click(within(group).getByRole('button', { name: 'No' }));
    expect(rating()[field]).toBe(false);
    if (mirror) expect(rating()[mirror]).toBe(false);
  });

  it('marks the step complete and moves on; Back goes to Store Listing', () => {
    showStep('content-rating');
    fireEvent.click(screen.getByRole('button', { name: 'Continue →' }));
    expect(store().currentStep).toBe('target-audience');
    expect(store().completedSteps.has('content-rating')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    expect(store().currentStep).toBe('content-rating');
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    expect(store().currentStep).toBe('store-listing');
  });
});

describe('Target Audience', () => {
  const group = (label: string) => screen.getByRole('button', { name: new RegExp(`^${label}`) });

  it('is child-directed with "9-12" beside "18+", and no longer once "9-12" is removed', () => {
    showStep('target-audience');
    expect(store().targetAudience.targetAgeGroups).toEqual(['18+']);
    fireEvent.click(group('Ages 9–12'));
    expect(store().targetAudience).toMatchObject({ targetAgeGroups: ['18+', '9-12'], isChildDirected: true });
    expect(group('Ages 9–12')).toHaveTextContent('Child-directed');
    expect(screen.getByText('Families Policy applies')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('switch', { name: 'Teacher Approved?' }));
    fireEvent.click(group('Ages 9–12'));
    expect(store().targetAudience).toMatchObject({ targetAgeGroups: ['18+'], isChildDirected: false, teacherApproved: true });
    expect(screen.queryByText('Families Policy applies')).not.toBeInTheDocument();
  });

  it('clears the children answer when ads are turned off and on again', () => {
    showStep('target-audience');
    fireEvent.click(group('Under 5'));
    const ads = screen.getByRole('switch', { name: 'Does your app contain ads?' });
    fireEvent.click(ads);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Ads are suitable for children and comply with Families Policy' }));
    expect(store().targetAudience.adsSuitableForChildren).toBe(true);
    fireEvent.click(ads);
    fireEvent.click(ads);
    expect(store().targetAudience).toMatchObject({ containsAds: true, adsSuitableForChildren: false });
    expect(screen.getByRole('checkbox', { name: /Ads are suitable/ })).not.toBeChecked();
  });

  it('cannot continue without an age group', () => {
    showStep('target-audience');
    fireEvent.click(group('Ages 18+'));
    expect(screen.getByRole('button', { name: 'Continue →' })).toBeDisabled();
  });
});

describe('App Access and Declarations', () => {
  it('keeps the test credentials when access is switched back to unrestricted', () => {
    showStep('app-access');
    fireEvent.click(screen.getByRole('button', { name: /All or some functionality/ }));
    fireEvent.change(screen.getByLabelText(/^Test Password/), { target: { value: 'Sailor2024' } });
    expect(screen.getByLabelText(/^Test Password/)).toHaveAttribute('type', 'text');
    fireEvent.click(screen.getByRole('button', { name: /All functionality in my app is available/ }));
    expect(store().appAccess).toMatchObject({ requiresLogin: false, testPassword: 'Sailor2024' });
    expect(screen.queryByLabelText(/^Test Password/)).not.toBeInTheDocument();
  });

  it('shows the AI content field right after its switch', () => {
    showStep('declarations');
    expect(screen.getAllByRole('switch')).toHaveLength(9);
    fireEvent.click(screen.getByRole('switch', { name: 'Uses AI-generated content' }));
    fireEvent.change(screen.getByLabelText('Describe the AI content'), { target: { value: 'Tide forecasts' } });
    expect(store().declarations).toMatchObject({ usesAiGeneratedContent: true, aiContentDescription: 'Tide forecasts' });
    expect(screen.getByRole('button', { name: 'Continue →' })).toBeEnabled();
  });
});
