import { type RenderOptions, render } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { AppProvider } from './AppProvider';
import type { App } from './createApp';

/** A `render` whose components see the given app, as the page's do. For tests only. */
export function renderInApp(app: App) {
  const wrapper = ({ children }: { children: ReactNode }) => <AppProvider app={app}>{children}</AppProvider>;
  return (ui: ReactElement, options: Omit<RenderOptions, 'wrapper'> = {}) =>
    render(ui, { ...options, wrapper });
}

export { freshWorkbench, settle } from '../workbench/testSupport';
