import { activeDatabaseUser, currentDatabaseName, databaseNameFor, switchDatabase } from '../store';
import type { WorkbenchState } from '../workbench';
import { OPERATION_SUPERSEDED, SWITCH_SUPERSEDED, superseded, withRecoveryStatus } from './errors';
import type { AccountWorkbench } from './workbenchPort';

export interface SwitchOptions {
  /** The account operation that asked; the switch fails once it has been superseded. */
  stillCurrent?: () => boolean;
  signal?: AbortSignal;
  /** Things that must stop before another database shows (a running polish, a pending push). */
  onSwitchStart?: () => void;
  /**
   * The view to show again when the target is the database it belongs to (an operation going back
   * to where it started): the load then keeps the active conversation and its unsaved draft.
   */
  restore?: { view: Pick<WorkbenchState, 'activeId' | 'draft' | 'drafts'>; dbName: string };
}

const RESTORE_INCOMPLETE = '原数据库恢复未完成';
const ROLLBACK_INCOMPLETE = '原数据库回滚未完成';

export interface AccountDatabaseSwitcher {
  /**
   * Moves the workbench onto the database of `userId` (null: no account) and loads it. Answers
   * whether the database changed. A failure carries `accountDbRecoveryStatus`: `superseded` (a newer
   * switch or operation owns the state), `restored` (the previous database is loaded again with
   * the user's view), or `unrecoverable` (the workbench stays on its loading screen).
   */
  switchAccountDatabase(userId: string | null, options?: SwitchOptions): Promise<boolean>;
}

export function accountDatabaseSwitcher(wb: AccountWorkbench): AccountDatabaseSwitcher {
  let latestTicket = 0;
  const steps = wb.switchSteps;

  async function rollBack(
    error: unknown,
    ticket: number,
    noted: { name: string; user: string | null; view: Parameters<typeof steps.restoreView>[0] },
  ): Promise<Error> {
    if (
      ticket !== latestTicket ||
      (error as { accountDbRecoveryStatus?: string }).accountDbRecoveryStatus === 'superseded'
    ) {
      return withRecoveryStatus(error, 'superseded');
    }
    let problem: string;
    try {
      if (currentDatabaseName() !== noted.name) {
        steps.prepareRollback();
        await switchDatabase(noted.user);
      }
      if (currentDatabaseName() === noted.name) {
        steps.restoreView(noted.view, noted.name);
        await wb.init();
        if (wb.getState().ready && currentDatabaseName() === noted.name)
          return withRecoveryStatus(error, 'restored');
        problem = RESTORE_INCOMPLETE;
      } else {
        problem = ROLLBACK_INCOMPLETE;
      }
    } catch (reason) {
      problem = currentDatabaseName() === noted.name ? RESTORE_INCOMPLETE : ROLLBACK_INCOMPLETE;
      console.error(`[account] ${problem}`, reason);
    }
    console.error(`[account] ${problem}`, error);
    if (ticket === latestTicket) {
      wb.setState({ ready: false });
      return withRecoveryStatus(error, 'unrecoverable');
    }
    return withRecoveryStatus(error, 'superseded');
  }

  return {
    async switchAccountDatabase(userId, options = {}) {
      const target = databaseNameFor(userId);
      const wanted = () => (options.stillCurrent?.() ?? true) && !options.signal?.aborted;

      if (!wb.isSwitching() && currentDatabaseName() === target && wb.getState().ready) {
        if (!wanted()) throw superseded(OPERATION_SUPERSEDED);
        return false;
      }

      const state = wb.getState();
      const noted = {
        name: currentDatabaseName(),
        user: activeDatabaseUser(),
        view: { activeId: state.activeId, draft: state.draft, drafts: state.drafts },
      };
      const ticket = ++latestTicket;
      steps.enter();
      try {
        steps.empty();
        options.onSwitchStart?.();
        try {
          await steps.settleWrites();
          const changed = await switchDatabase(userId);
          if (ticket !== latestTicket) throw superseded(SWITCH_SUPERSEDED);
          if (currentDatabaseName() === target) {
            if (options.restore?.dbName === target) steps.restoreView(options.restore.view, target);
            await wb.init();
          }
          if (ticket !== latestTicket || currentDatabaseName() !== target || !wb.getState().ready) {
            throw superseded(SWITCH_SUPERSEDED);
          }
          // Not marked: the operation that wanted this database is gone, so the previous one returns.
          if (!wanted()) throw new Error(OPERATION_SUPERSEDED);
          return changed;
        } catch (error) {
          throw await rollBack(error, ticket, noted);
        }
      } finally {
        steps.leave();
      }
    },
  };
}
