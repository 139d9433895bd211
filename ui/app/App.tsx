import { Suspense, useCallback, useEffect, useRef, useState, type ComponentProps } from 'react';
import { ensureServiceAccountPath } from '../api/index';
import type { OnboardingPage as OnboardingPageType } from '../connections/OnboardingPage';
import { deferredComponent } from './deferredComponent';
import { attachLogConsole } from './logConsole';
import type { MainLayoutProps } from './MainLayout';
import { StartupErrorPage } from './startupError';
import { useNavigationStore } from '../stores/navigationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { isKeptPage, type KeptPage, type ViewId, type ViewState } from './viewState';

// The first screen is onboarding or the main layout; neither is part of the start-up script.
// Both modules are fetched while the settings load.
const onboardingPage = deferredComponent<ComponentProps<typeof OnboardingPageType>>(() =>
  import('../connections/OnboardingPage').then((m) => m.OnboardingPage),
);
const mainLayout = deferredComponent<MainLayoutProps>(() =>
  import('./MainLayout').then((m) => m.MainLayout),
);
const OnboardingPage = onboardingPage.Component;
const MainLayout = mainLayout.Component;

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
    // The first screen's modules arrive while the settings load.
    onboardingPage.prefetch();
    mainLayout.prefetch();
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
    // connection indicator, not as a message at start. The indicator may have started this very
    // push already (it mounts in the same render); then it is not sent twice.
    ensureServiceAccountPath(serviceAccountPath).catch((error: unknown) =>
      console.warn('[Kestrava] Service account path not accepted:', error),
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

  // The loading text stays (the same element, so its pulse runs on) until the first screen's
  // module has arrived; a module that failed to arrive is rendered, so the error boundary shows it.
  const firstScreen = showOnboarding ? onboardingPage : mainLayout;
  const waitingForModule = loaded && !firstScreen.isSettled();
  const [, noteArrival] = useState(0);
  useEffect(() => {
    if (!waitingForModule) return;
    let current = true;
    void firstScreen.settled().then(() => {
      if (current) noteArrival((count) => count + 1);
    });
    return () => {
      current = false;
    };
  }, [waitingForModule, firstScreen]);

  const goToDashboard = useCallback(() => setView(DASHBOARD), []);

  if (loadError) return <StartupErrorPage error={loadError.error} />;
  if (!loaded || waitingForModule) return <LoadingScreen />;

  if (showOnboarding) {
    return (
      <Suspense fallback={<LoadingScreen />}>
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
      </Suspense>
    );
  }

  return (
    <Suspense fallback={<LoadingScreen />}>
      <MainLayout view={view} onViewChange={setView} visited={visited} onBack={goToDashboard} />
    </Suspense>
  );
}
