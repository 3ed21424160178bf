import type { StoreApi } from 'zustand/vanilla';
import type { KestoDatabase } from '../store';
import { currentDatabase } from '../store';
import type { DraftSaver } from './draftSave';
import type { WorkbenchHooks } from './hooks';
import type { RecordingGuard } from './recordingGuard';
import type { SerialQueue } from './serialQueue';
import type { WorkbenchState } from './state';

export interface LoadGenerations {
  initGeneration: number;
  selectionGeneration: number;
  conversationListGeneration: number;
  messagesGeneration: number;
  parkedGeneration: number;
  favoritesGeneration: number;
}

/** Page-wide machinery kept beside the state; none of it is ever shown or stored. */
export interface Machinery {
  /** Nesting depth of database switches; actions stand still while it is above zero. */
  dbSwitchDepth: number;
  lastLoadedDbName: string | null;
  generations: LoadGenerations;
  conversationQueue: SerialQueue;
  drafts: DraftSaver;
  /** One send, park or "转为发送" at a time per conversation. */
  recording: RecordingGuard;
  nextToastId: number;
  /** Set once the page's first load completed; the first-load hook has run then. */
  firstLoadDone: boolean;
  /**
   * True while the state's conversation list is only the head a start read first; `wholeList`
   * resolves once the whole list has been read after it.
   */
  listPartial: boolean;
  wholeList: Promise<void>;
}

/**
 * What every action file is given: the state container, its machinery, the hooks features
 * registered, and the whole store for cross-calls.
 */
export interface WorkbenchContext<Store = unknown> {
  api: StoreApi<WorkbenchState>;
  machinery: Machinery;
  hooks: WorkbenchHooks;
  store: Store;
}

export function getState(ctx: WorkbenchContext): WorkbenchState {
  return ctx.api.getState();
}

export function setState(ctx: WorkbenchContext, patch: Partial<WorkbenchState>): void {
  ctx.api.setState(patch);
}

export function isSwitching(ctx: WorkbenchContext): boolean {
  return ctx.machinery.dbSwitchDepth > 0;
}

/** Actions stand still before the first load and while the database is being switched. */
export function canAct(ctx: WorkbenchContext): boolean {
  return getState(ctx).ready && !isSwitching(ctx);
}

/** Resolves once the state holds the whole conversation list (at once, unless a start is still reading it). */
export function untilWholeList(ctx: WorkbenchContext): Promise<void> | null {
  return ctx.machinery.listPartial ? ctx.machinery.wholeList : null;
}

export function bump(ctx: WorkbenchContext, ...names: (keyof LoadGenerations)[]): void {
  for (const name of names) ctx.machinery.generations[name] += 1;
}

/** What an asynchronous action notes at its start to tell later whether its results still apply. */
export interface ActionContext {
  dbEpoch: number;
  db: KestoDatabase;
  activeId: string | null;
}

export function noteContext(ctx: WorkbenchContext): ActionContext {
  const state = getState(ctx);
  return { dbEpoch: state.dbEpoch, db: currentDatabase(), activeId: state.activeId };
}

export interface ContextChecks {
  ready?: boolean;
  sameDb?: boolean;
  sameActive?: boolean;
}

/** The context check: every listed comparison must still hold. `dbEpoch` is always compared. */
export function contextHolds(
  ctx: WorkbenchContext,
  noted: ActionContext,
  checks: ContextChecks = { ready: true, sameDb: true },
): boolean {
  const state = getState(ctx);
  if (state.dbEpoch !== noted.dbEpoch) return false;
  if (checks.sameDb && currentDatabase() !== noted.db) return false;
  if (checks.ready && !state.ready) return false;
  if (checks.sameActive && state.activeId !== noted.activeId) return false;
  return true;
}

/** The context check for actions on the active conversation: every comparison, `activeId` included. */
export function activeContextHolds(ctx: WorkbenchContext, noted: ActionContext): boolean {
  return contextHolds(ctx, noted, { ready: true, sameDb: true, sameActive: true });
}
