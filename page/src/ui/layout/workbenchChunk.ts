import { type ComponentType, useEffect, useState } from 'react';

type WorkbenchModule = typeof import('./Workbench');

// The workbench (editor, list, drag and drop, Markdown rendering) is most of the page's code. It
// is fetched from the start, beside the first database read, and the empty state never waits for it.
let loading: Promise<WorkbenchModule> | null = null;
let loaded: ComponentType | null = null;

/** Starts loading the workbench's code (once) and answers its module. */
export function loadWorkbench(): Promise<WorkbenchModule> {
  loading ??= import('./Workbench').then((m) => {
    loaded = m.Workbench;
    return m;
  });
  return loading;
}

/**
 * The workbench component once its code is there, else null. Not a lazy component under a
 * suspense boundary: React holds back revealing a boundary's content for a while after its
 * fallback was shown, which would delay the first usable screen for nothing.
 */
export function useWorkbenchComponent(): ComponentType | null {
  const [component, setComponent] = useState<ComponentType | null>(() => loaded);
  useEffect(() => {
    if (component) return;
    let live = true;
    loadWorkbench().then(
      (m) => live && setComponent(() => m.Workbench),
      (error) => console.error('[workbench] interface failed to load', error),
    );
    return () => {
      live = false;
    };
  }, [component]);
  return component;
}
