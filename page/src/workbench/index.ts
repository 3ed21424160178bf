export type { FavoriteEdit, FixedVersionEdit } from './actions/library';
export type { CreateParkedInput, EditParkedOptions } from './actions/parked';
export { appendToDraft } from './appendToDraft';
export { composeFinalText } from './compose';
export type { ActionContext, WorkbenchContext } from './context';
export type { PendingScroll, Toast, ToastType, WorkbenchState } from './state';
export { initialWorkbenchState } from './state';
export { createWorkbenchStore, type WorkbenchStore, workbench } from './store';
export { useWorkbench } from './useWorkbench';
