import { PlaceholderPage } from '../components/PlaceholderPage';
import type { ViewState } from '../viewState';

export function Dashboard(_props: { onNavigate: (view: ViewState) => void }) {
  return <PlaceholderPage title="Dashboard" />;
}
