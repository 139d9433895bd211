import { Component, type ErrorInfo, type ReactNode } from 'react';
import { AnalysisStatus } from './AnalysisStatus';

interface TabErrorBoundaryProps {
  tabName: string;
  children: ReactNode;
}

interface TabErrorBoundaryState {
  hasError: boolean;
  errorMessage: string;
}

const messageOf = (error: unknown): string =>
  error instanceof Error && error.message ? error.message : 'An unexpected error occurred';

/** Keeps a failing tab from taking the whole page down; retry renders it afresh. */
export class TabErrorBoundary extends Component<TabErrorBoundaryProps, TabErrorBoundaryState> {
  state: TabErrorBoundaryState = { hasError: false, errorMessage: '' };

  static getDerivedStateFromError(error: unknown): TabErrorBoundaryState {
    return { hasError: true, errorMessage: messageOf(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`[Kestrava] ${this.props.tabName} tab crashed:`, error, info.componentStack);
  }

  private retry = () => this.setState({ hasError: false, errorMessage: '' });

  render() {
    if (this.state.hasError) {
      return (
        <AnalysisStatus
          error={`The ${this.props.tabName} tab encountered an error: ${this.state.errorMessage}`}
          onRetry={this.retry}
        />
      );
    }
    return this.props.children;
  }
}
