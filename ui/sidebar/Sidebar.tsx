import {
  BarChart3,
  HelpCircle,
  LayoutDashboard,
  Lightbulb,
  Settings,
  Smartphone,
  TrendingUp,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { appVersion } from '../app/appVersion';
import { AppLogo } from '../components/AppLogo';
import { ConnectionIndicator } from '../connections/ConnectionIndicator';
import { GeminiUsageMeter } from './GeminiUsageMeter';
import type { ViewId, ViewState } from '../app/viewState';
import { UpdaterWidget } from './UpdaterWidget';

interface NavItem {
  id: ViewId;
  label: string;
  Icon: LucideIcon;
}

export const navItems: readonly NavItem[] = [
  { id: 'dashboard', label: 'Dashboard', Icon: LayoutDashboard },
  { id: 'screenshot-studio', label: 'Screenshot Studio', Icon: Smartphone },
  { id: 'analytics', label: 'Analytics', Icon: BarChart3 },
  { id: 'growth-intel', label: 'Growth Intel', Icon: TrendingUp },
  { id: 'prebuild', label: 'Prebuild Discovery', Icon: Lightbulb },
  { id: 'collaboration', label: 'Collaboration', Icon: Users },
  { id: 'settings', label: 'Settings', Icon: Settings },
  { id: 'help', label: 'Help', Icon: HelpCircle },
];

interface SidebarProps {
  view: ViewState;
  onViewChange: (view: ViewState) => void;
}

export function Sidebar({ view, onViewChange }: SidebarProps) {
  return (
    <aside className="flex w-56 shrink-0 flex-col border-r border-kst-border bg-kst-surface">
      <div className="flex items-center gap-2.5 border-b border-kst-border px-4 py-4">
        <AppLogo size={28} />
        <div className="min-w-0">
          <div className="font-mono text-sm font-bold text-kst-primary">Kestrava</div>
          <div className="font-mono text-[10px] text-kst-text-dim">v{appVersion}</div>
        </div>
      </div>

      <nav className="flex-1 space-y-0.5 overflow-y-auto p-2" aria-label="Main">
        {navItems.map(({ id, label, Icon }) => {
          const active = view.page === id;
          return (
            <button
              key={id}
              type="button"
              aria-current={active ? 'page' : undefined}
              onClick={() => onViewChange({ page: id })}
              className={
                'flex w-full items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors ' +
                (active
                  ? 'bg-kst-primary/10 text-kst-primary'
                  : 'text-kst-text-muted hover:bg-kst-surface-alt hover:text-kst-text')
              }
            >
              <Icon size={18} aria-hidden />
              <span>{label}</span>
            </button>
          );
        })}
      </nav>

      <div className="space-y-1 border-t border-kst-border p-2">
        <GeminiUsageMeter />
        <ConnectionIndicator />
        <UpdaterWidget />
      </div>

      <div className="border-t border-kst-border py-2 text-center font-mono text-[10px] text-kst-text-dim">
        Durmelin
      </div>
    </aside>
  );
}
