import { create } from 'zustand';

export const viewIds = [
  'dashboard',
  'editor',
  'wizard',
  'screenshot-studio',
  'analytics',
  'growth-intel',
  'prebuild',
  'collaboration',
  'settings',
  'help',
  'onboarding',
] as const;

export type ViewId = (typeof viewIds)[number];

/** What the root view shows: a page and, for the editor and the wizard, the app. */
export interface ViewState {
  page: ViewId;
  packageName?: string;
}

/** The app the user works on. */
export interface SelectedApp {
  packageName: string;
  appName: string;
  isNew: boolean;
}

export type NavigateCallback = (view: ViewId) => void;

export interface NavigationState {
  selectedApp: SelectedApp | null;
  /** The last view id passed to `setView`. */
  currentView: ViewId;
  _onNavigate: NavigateCallback | null;
  setSelectedApp: (app: SelectedApp | null) => void;
  /** Records the view and asks the root view (when it has registered) to show it. */
  setView: (view: ViewId) => void;
  _setNavigateCallback: (callback: NavigateCallback) => void;
}

export const useNavigationStore = create<NavigationState>()((set, get) => ({
  selectedApp: null,
  currentView: 'dashboard',
  _onNavigate: null,
  setSelectedApp: (app) => set({ selectedApp: app }),
  setView: (view) => {
    set({ currentView: view });
    get()._onNavigate?.(view);
  },
  _setNavigateCallback: (callback) => set({ _onNavigate: callback }),
}));
