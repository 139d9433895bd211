import { Component, type ErrorInfo, type ReactNode } from 'react';
import { errorButtonStyle, errorHeadingStyle } from './startupError';

interface State {
  error: unknown;
  caught: boolean;
}

export const ROOT_ERROR_TITLE = 'Kestrava — Something went wrong';

/** Catches any render error below it and replaces the whole window until "Reload App". */
export class RootErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, caught: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, caught: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[Kestrava] React Error Boundary caught:', error, info.componentStack);
  }

  private reload = () => {
    this.setState({ error: null, caught: false });
    window.location.reload();
  };

  render() {
    if (!this.state.caught) return this.props.children;
    const { error } = this.state;
    const message = (error instanceof Error ? error.message : error ? String(error) : '') || 'Unknown error';
    const stack = error instanceof Error ? (error.stack ?? '') : '';
    return (
      <div
        style={{
          minHeight: '100vh',
          background: '#0A0F14',
          color: '#e5e7eb',
          fontFamily: "'Space Mono', monospace",
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          padding: '2rem',
        }}
      >
        <div style={{ maxWidth: '600px', width: '100%', display: 'flex', flexDirection: 'column', gap: '1rem' }}>
          <h1 style={errorHeadingStyle}>{ROOT_ERROR_TITLE}</h1>
          <pre
            style={{
              background: '#111922',
              padding: '1rem',
              borderRadius: '8px',
              border: '1px solid #1e293b',
              fontSize: '0.75rem',
              whiteSpace: 'pre-wrap',
              wordBreak: 'break-all',
              maxHeight: '300px',
              overflow: 'auto',
              color: '#f97316',
            }}
          >
            {`${message}\n\n${stack}`}
          </pre>
          <button
            type="button"
            onClick={this.reload}
            style={{ alignSelf: 'flex-start', ...errorButtonStyle }}
          >
            Reload App
          </button>
        </div>
      </div>
    );
  }
}
