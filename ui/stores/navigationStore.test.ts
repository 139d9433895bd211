import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useNavigationStore } from './navigationStore';

const initial = useNavigationStore.getState();

beforeEach(() => {
  useNavigationStore.setState(initial, true);
});

describe('useNavigationStore', () => {
  it('starts on the dashboard with no app and no callback', () => {
    expect(useNavigationStore.getState()).toMatchObject({ selectedApp: null, currentView: 'dashboard', _onNavigate: null });
  });

  it.each([
    { name: 'with a registered callback', register: true, calls: [['settings'], ['editor']] },
    { name: 'without one', register: false, calls: [] },
  ])('setView records the view and calls the root view $name', ({ register, calls }) => {
    const navigate = vi.fn();
    if (register) useNavigationStore.getState()._setNavigateCallback(navigate);
    useNavigationStore.getState().setView('settings');
    useNavigationStore.getState().setView('editor');
    expect(useNavigationStore.getState().currentView).toBe('editor');
    expect(navigate.mock.calls).toEqual(calls);
  });

  it('the selected app stays while views change, until another is chosen', () => {
    const app = { packageName: 'com.a', appName: 'A', isNew: false };
    useNavigationStore.getState().setSelectedApp(app);
    useNavigationStore.getState().setView('analytics');
    expect(useNavigationStore.getState().selectedApp).toEqual(app);
    useNavigationStore.getState().setSelectedApp(null);
    expect(useNavigationStore.getState().selectedApp).toBeNull();
  });
});
