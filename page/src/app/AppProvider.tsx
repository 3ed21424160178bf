import { createContext, type ReactNode, useContext } from 'react';
import { useStore } from 'zustand';
import type { AccountState } from '../account/accountStore';
import type { LibraryCopyState } from '../account/libraryCopy';
import type { PickerState } from '../picker/pickerFeature';
import type { PolishState } from '../polish/polishStore';
import type { TemplateState } from '../templates/templateFeature';
import type { WorkbenchState, WorkbenchStore } from '../workbench';
import type { App } from './createApp';

const AppContext = createContext<App | null>(null);

/** Makes the app available to every component below. */
export function AppProvider({ app, children }: { app: App; children: ReactNode }) {
  return <AppContext value={app}>{children}</AppContext>;
}

export function useApp(): App {
  const app = useContext(AppContext);
  if (!app) throw new Error('[app] a component used the app outside AppProvider');
  return app;
}

/** Subscribes a component to the part of the workbench state it shows. */
export function useWorkbench<T>(selector: (state: WorkbenchState) => T): T {
  return useStore(useApp().workbench.api, selector);
}

/** The workbench's actions (and `getState` for reads at the moment of a gesture). */
export function useActions(): WorkbenchStore {
  return useApp().workbench;
}

export function useTemplates<T>(selector: (state: TemplateState) => T): T {
  return useStore(useApp().templates.store, selector);
}

export function usePicker<T>(selector: (state: PickerState) => T): T {
  return useStore(useApp().picker.store, selector);
}

export function usePolish<T>(selector: (state: PolishState) => T): T {
  return useStore(useApp().polish.store, selector);
}

export function useAccount<T>(selector: (state: AccountState) => T): T {
  return useStore(useApp().account.store, selector);
}

export function useLibraryCopy<T>(selector: (state: LibraryCopyState) => T): T {
  return useStore(useApp().libraryCopy.store, selector);
}
