export type { FavoriteEdit, FixedVersionEdit } from './actions/library';
export type { CreateParkedInput, EditParkedOptions } from './actions/parked';
export { appendToDraft } from './appendToDraft';
export { composeFinalText, isBlank, isReadyToSend } from './compose';
export type { ActionContext, WorkbenchContext } from './context';
export type { WorkbenchHookMap, WorkbenchHookName, WorkbenchHooks } from './hooks';
export type { PendingScroll, Toast, ToastType, WorkbenchState } from './state';
export { initialWorkbenchState } from './state';
export { createWorkbenchStore, type WorkbenchStore } from './store';
