import { Component, type ErrorInfo, type ReactNode } from 'react';
import { ErrorPage } from './error-page.tsx';

interface CrashBoundaryProps {
  children?: ReactNode;
}

interface CrashBoundaryState {
  crashed: boolean;
  error: unknown;
}

/**
 * Catches a failure while drawing anything inside it and shows the error page from then on.
 * It never recovers by itself: only a new document load brings the app back.
 */
export class CrashBoundary extends Component<CrashBoundaryProps, CrashBoundaryState> {
  override state: CrashBoundaryState = { crashed: false, error: null };

  static getDerivedStateFromError(error: unknown): CrashBoundaryState {
    return { crashed: true, error };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('App crashed:', error, info.componentStack);
  }

  override render() {
    if (this.state.crashed) return <ErrorPage error={this.state.error} />;
    return this.props.children;
  }
}
