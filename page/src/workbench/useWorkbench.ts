import { useStore } from 'zustand';
import type { WorkbenchState } from './state';
import { workbench } from './store';

/** Subscribes a component to the part of the workbench state it shows. */
export function useWorkbench<T>(selector: (state: WorkbenchState) => T): T {
  return useStore(workbench.api, selector);
}
