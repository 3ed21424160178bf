import { type ComponentType, useEffect, useState } from 'react';
import { afterNextPaint } from '../../host/afterPaint';

type WorkbenchModule = typeof import('./Workbench');

// The workbench (editor, list, drag and drop, Markdown rendering) is most of the page's code. A
// start loads it beside the first database read, unless the last start showed the empty state:
// that needs none of it, and running it first would hold the empty state up. Then it comes once
// the empty state has been painted, or at once when the library turns out not to be empty.
let loading: Promise<WorkbenchModule> | null = null;
let loaded: ComponentType | null = null;

const EMPTY_LAST_TIME_KEY = 'kesto.emptyStateShown';

/** Whether the last start showed the empty state rather than the workbench. */
export function emptyStateShownLastTime(): boolean {
  try {
    return globalThis.localStorage?.getItem(EMPTY_LAST_TIME_KEY) === '1';
  } catch {
    return false;
  }
}

/** Notes what this start shows, for the next start's guess. */
export function rememberEmptyStateShown(shown: boolean): void {
  try {
    if (shown) globalThis.localStorage?.setItem(EMPTY_LAST_TIME_KEY, '1');
    else globalThis.localStorage?.removeItem(EMPTY_LAST_TIME_KEY);
  } catch {
    // A full or refused storage only costs the next start its guess.
  }
}

/** Starts loading the workbench's code (once) and answers its module. */
export function loadWorkbench(): Promise<WorkbenchModule> {
  loading ??= import('./Workbench').then((m) => {
    loaded = m.Workbench;
    return m;
  });
  return loading;
}

/** When the workbench's code is wanted: for the screen being drawn, after the next paint, or not yet. */
export type WorkbenchNeed = 'now' | 'after-paint' | 'not-yet';

/**
 * The workbench component once its code is there, else null. A load already under way is
 * followed whatever the need. Not a lazy component under a suspense boundary: React holds back
 * revealing a boundary's content for a while after its fallback was shown, which would delay the
 * first usable screen for nothing.
 */
export function useWorkbenchComponent(need: WorkbenchNeed): ComponentType | null {
  const [component, setComponent] = useState<ComponentType | null>(() => loaded);
  useEffect(() => {
    if (component || (need === 'not-yet' && !loading)) return;
    let live = true;
    const load = () => {
      loadWorkbench().then(
        (m) => live && setComponent(() => m.Workbench),
        (error) => console.error('[workbench] interface failed to load', error),
      );
    };
    let cancel = () => {};
    if (need === 'after-paint' && !loading) cancel = afterNextPaint(load);
    else load();
    return () => {
      live = false;
      cancel();
    };
  }, [component, need]);
  // Code that arrived before this render is used at once rather than a render later.
  return component ?? loaded;
}
