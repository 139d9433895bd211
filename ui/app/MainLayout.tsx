// The main layout of the root view: the sidebar and the content area with the current page and
// the kept pages' layers. Its own module, fetched while the settings load, so the start-up
// script holds only the root view and the code every screen needs.
import { lazy, Suspense, useEffect, type ComponentType, type Dispatch, type ReactElement, type SetStateAction } from 'react';
import { PageLoading } from '../components/PageLoading';
import { OnboardingPage } from '../connections/OnboardingPage';
import { SettingsPage } from '../connections/SettingsPage';
import { deferredComponent } from './deferredComponent';
import { HelpPage } from '../pages/HelpPage';
import { LaunchAlerts } from '../analytics/LaunchAlerts';
import { Dashboard } from '../publishing/Dashboard';
import { Sidebar } from '../sidebar/Sidebar';
import { keepAlivePages, type KeptPage, type ViewState } from './viewState';

// `shown` is false while a kept page waits hidden behind another view.
type KeptPageComponent = ComponentType<{ onBack: () => void; shown: boolean }>;

// Each kept page is its own chunk, fetched the first time its page is shown.
const keptPageComponents: Record<KeptPage, KeptPageComponent> = {
  'screenshot-studio': lazy(() =>
    import('../screenshots/ScreenshotStudio').then((m) => ({ default: m.ScreenshotStudio })),
  ),
  analytics: lazy(() =>
    import('../analytics/AnalyticsPage').then((m) => ({ default: m.AnalyticsPage })),
  ),
  'growth-intel': lazy(() => import('../research/GrowthIntelPage')),
  prebuild: lazy(() => import('../research/PrebuildDiscoveryPage')),
  collaboration: lazy(() =>
    import('../connections/CollaborationPage').then((m) => ({ default: m.CollaborationPage })),
  ),
};

type AppPageProps = { packageName: string; onBack: () => void };

// The editor and the wizard are opened from the dashboard; their modules are fetched once the
// dashboard has shown, so opening them shows no loading pass.
const listingEditor = deferredComponent<AppPageProps>(() =>
  import('../publishing/ListingEditor').then((m) => m.ListingEditor),
);
const setupWizard = deferredComponent<AppPageProps>(() =>
  import('../wizard/WizardPage').then((m) => m.WizardPage),
);
const ListingEditor = listingEditor.Component;
const SetupWizard = setupWizard.Component;

function prefetchDashboardTargets(): () => void {
  // After the dashboard's own first queries, when the page is idle.
  const timer = setTimeout(() => {
    listingEditor.prefetch();
    setupWizard.prefetch();
  }, 250);
  return () => clearTimeout(timer);
}

export interface MainLayoutProps {
  view: ViewState;
  onViewChange: Dispatch<SetStateAction<ViewState>>;
  visited: ReadonlySet<KeptPage>;
  onBack: () => void;
}

export function MainLayout({ view, onViewChange, visited, onBack }: MainLayoutProps) {
  const current = view.page;
  const showsDashboard = current === 'dashboard';
  useEffect(() => (showsDashboard ? prefetchDashboardTargets() : undefined), [showsDashboard]);

  const keptLayers = keepAlivePages.filter((page) => visited.has(page) || page === current);

  let page: ReactElement | null = null;
  switch (current) {
    case 'dashboard':
      page = <Dashboard onNavigate={onViewChange} />;
      break;
    case 'editor':
      page = <ListingEditor packageName={view.packageName ?? ''} onBack={onBack} />;
      break;
    case 'wizard':
      page = <SetupWizard packageName={view.packageName ?? ''} onBack={onBack} />;
      break;
    case 'settings':
      page = <SettingsPage />;
      break;
    case 'help':
      page = <HelpPage />;
      break;
    case 'onboarding':
      page = <OnboardingPage onComplete={onBack} onSkip={onBack} />;
      break;
    default:
      page = null;
  }

  return (
    <div className="flex h-screen bg-kst-bg text-kst-text">
      <Sidebar view={view} onViewChange={onViewChange} />
      <main className="flex min-w-0 flex-1 flex-col">
        {current === 'dashboard' && <LaunchAlerts onNavigate={(id) => onViewChange({ page: id })} />}
        <div className="relative min-h-0 flex-1 overflow-hidden">
          {page && (
            <div className="h-full overflow-y-auto">
              <Suspense fallback={<PageLoading />}>{page}</Suspense>
            </div>
          )}
          {keptLayers.map((id) => {
            const Page = keptPageComponents[id];
            const shown = id === current;
            return (
              <div
                key={id}
                data-kept-page={id}
                className="absolute inset-0"
                aria-hidden={!shown}
                style={{
                  zIndex: shown ? 1 : -1,
                  visibility: shown ? 'visible' : 'hidden',
                  pointerEvents: shown ? 'auto' : 'none',
                }}
              >
                <Suspense fallback={<PageLoading />}>
                  <Page onBack={onBack} shown={shown} />
                </Suspense>
              </div>
            );
          })}
        </div>
      </main>
    </div>
  );
}
