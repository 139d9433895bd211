import type { ViewId } from '../app/viewState';

/** The alerts banner above the dashboard; it has nothing to report in this version. */
export function LaunchAlerts(_props: { onNavigate: (page: ViewId) => void }) {
  return null;
}
