import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ComponentType, type ReactElement } from 'react';
import { setServiceAccountPath } from './api';
import { PageLoading } from './components/PageLoading';
import { attachLogConsole } from './logConsole';
import { HelpPage } from './pages/HelpPage';
import { Dashboard } from './publishing/Dashboard';
import { LaunchAlerts } from './placeholders/LaunchAlerts';
import { ListingEditor } from './publishing/ListingEditor';
import { OnboardingPage } from './connections/OnboardingPage';
import { SettingsPage } from './connections/SettingsPage';
import { SetupWizard } from './placeholders/SetupWizard';
import { Sidebar } from './sidebar/Sidebar';
import { StartupErrorPage } from './startupError';
import { useNavigationStore } from './stores/navigationStore';
import { useSettingsStore } from './stores/settingsStore';
import { isKeptPage, keepAlivePages, type KeptPage, type ViewId, type ViewState } from './viewState';

type KeptPageComponent = ComponentType<{ onBack: () => void }>;

// Each kept page is its own chunk, fetched the first time its page is shown.
const keptPageComponents: Record<KeptPage, KeptPageComponent> = {
  'screenshot-studio': lazy(() =>
    import('./placeholders/ScreenshotStudio').then((m) => ({ default: m.ScreenshotStudio })),
  ),
  analytics: lazy(() =>
    import('./placeholders/AnalyticsPage').then((m) => ({ default: m.AnalyticsPage })),
  ),
  'growth-intel': lazy(() =>
    import('./placeholders/GrowthIntelPage').then((m) => ({ default: m.GrowthIntelPage })),
  ),
  prebuild: lazy(() =>
    import('./placeholders/PrebuildDiscoveryPage').then((m) => ({ default: m.PrebuildDiscoveryPage })),
  ),
  collaboration: lazy(() =>
    import('./connections/CollaborationPage').then((m) => ({ default: m.CollaborationPage })),
  ),
};

const DASHBOARD: ViewState = { page: 'dashboard' };

function LoadingScreen() {
  return (
    <div className="flex h-screen items-center justify-center bg-kst-bg">
      <p className="animate-pulse font-mono text-sm text-kst-primary">Loading Kestrava...</p>
    </div>
  );
}

export function App() {
  const loaded = useSettingsStore((s) => s.loaded);
  const onboardingComplete = useSettingsStore((s) => s.onboardingComplete);
  const serviceAccountPath = useSettingsStore((s) => s.googlePlayServiceAccountPath);
  const [view, setView] = useState<ViewState>(DASHBOARD);
  const [visited, setVisited] = useState<ReadonlySet<KeptPage>>(() => new Set());
  const [onboardingSkipped, setOnboardingSkipped] = useState(false);
  const [onboardingShown, setOnboardingShown] = useState(false);
  const [loadError, setLoadError] = useState<{ error: unknown } | null>(null);
  const started = useRef(false);

  const showOnboarding =
    onboardingShown || (!onboardingComplete && !onboardingSkipped && view.page !== 'onboarding');

  useEffect(() => {
    const page = view.page;
    if (isKeptPage(page) && !visited.has(page)) setVisited((prev) => new Set(prev).add(page));
  }, [view.page, visited]);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    useSettingsStore
      .getState()
      .load()
      .catch((error: unknown) => {
        console.error('[Kestrava] Settings could not be loaded:', error);
        setLoadError({ error });
      });
    void attachLogConsole();
    useNavigationStore.getState()._setNavigateCallback((id: ViewId) => {
      if (id === 'dashboard' || id === 'settings' || id === 'help') {
        setView({ page: id });
      } else if (id === 'editor') {
        const app = useNavigationStore.getState().selectedApp;
        setView(app ? { page: 'editor', packageName: app.packageName } : DASHBOARD);
      }
    });
  }, []);

  useEffect(() => {
    if (!loaded || !serviceAccountPath) return;
    // A path the core refuses shows up later as failing Google Play calls and in the
    // connection indicator, not as a message at start.
    setServiceAccountPath(serviceAccountPath).catch((err: unknown) =>
      console.warn('[Kestrava] Service account path not accepted:', err),
    );
  }, [loaded, serviceAccountPath]);

  useEffect(() => {
    if ((view.page === 'wizard' || view.page === 'editor') && view.packageName !== undefined) {
      useNavigationStore.getState().setSelectedApp({
        packageName: view.packageName,
        appName: view.packageName,
        isNew: view.page === 'wizard',
      });
    }
  }, [view]);

  const renderedOnboarding = loaded && showOnboarding;
  useEffect(() => {
    if (renderedOnboarding && !onboardingShown) setOnboardingShown(true);
  }, [renderedOnboarding, onboardingShown]);

  const goToDashboard = useCallback(() => setView(DASHBOARD), []);

  if (loadError) return <StartupErrorPage error={loadError.error} />;
  if (!loaded) return <LoadingScreen />;

  if (showOnboarding) {
    return (
      <OnboardingPage
        onComplete={() => {
          setOnboardingShown(false);
          setView(DASHBOARD);
        }}
        onSkip={() => {
          setOnboardingShown(false);
          setOnboardingSkipped(true);
        }}
      />
    );
  }

  const current = view.page;
  const keptLayers = keepAlivePages.filter((page) => visited.has(page) || page === current);

  let page: ReactElement | null = null;
  switch (current) {
    case 'dashboard':
      page = <Dashboard onNavigate={setView} />;
      break;
    case 'editor':
      page = <ListingEditor packageName={view.packageName ?? ''} onBack={goToDashboard} />;
      break;
    case 'wizard':
      page = <SetupWizard packageName={view.packageName ?? ''} onBack={goToDashboard} />;
      break;
    case 'settings':
      page = <SettingsPage />;
      break;
    case 'help':
      page = <HelpPage />;
      break;
    case 'onboarding':
      page = <OnboardingPage onComplete={goToDashboard} onSkip={goToDashboard} />;
      break;
    default:
      page = null;
  }

  return (
    <div className="flex h-screen bg-kst-bg text-kst-text">
      <Sidebar view={view} onViewChange={setView} />
      <main className="flex min-w-0 flex-1 flex-col">
        {current === 'dashboard' && <LaunchAlerts onNavigate={(id) => setView({ page: id })} />}
        <div className="relative min-h-0 flex-1 overflow-hidden">
          {page && <div className="h-full overflow-y-auto">{page}</div>}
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
                  <Page onBack={goToDashboard} />
                </Suspense>
              </div>
            );
          })}
        </div>
      </main>
    </div>
  );
}
