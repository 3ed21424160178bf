import type { AiConnectionValues, Settings } from '../../store';
import { applyAiSettingsPatch, currentDatabase, settingsRepo } from '../../store';
import { getState, setState, type WorkbenchContext } from '../context';
import type { ToastType } from '../state';

export const TOAST_LIFETIME_MS = 2600;

export interface InterfaceActions {
  showToast(message: string, type?: ToastType): void;
  dismissToast(id: number): void;
  setSearch(text: string): void;
  consumePendingScroll(): void;
  toggleFullscreen(): void;
  updateSettings(patch: Partial<Settings>): Promise<void>;
  /**
   * Brings back a hidden list pane at once and stores that after, so a search box in it can take
   * the keys typed right after the search key rather than lose them while the setting is written.
   */
  revealListPane(): Promise<void>;
  /**
   * Records the outcome of a connection test, but only while the tested address, model and key
   * are still exactly the saved ones in the database of the test's start; true when recorded.
   */
  setAiConnectionVerified(
    connection: AiConnectionValues,
    verified: boolean,
    dbEpoch: number,
  ): Promise<boolean>;
}

export function interfaceActions(ctx: WorkbenchContext): InterfaceActions {
  function dismissToast(id: number): void {
    const toasts = getState(ctx).toasts;
    if (!toasts.some((t) => t.id === id)) return;
    setState(ctx, { toasts: toasts.filter((t) => t.id !== id) });
  }

  const actions: InterfaceActions = {
    showToast(message, type = 'info') {
      const id = ctx.machinery.nextToastId++;
      setState(ctx, { toasts: [...getState(ctx).toasts, { id, message, type }] });
      setTimeout(() => dismissToast(id), TOAST_LIFETIME_MS);
    },

    dismissToast,

    setSearch(text) {
      if (text.trim() === '') {
        setState(ctx, { search: text, highlightMessageId: null, highlightQuery: '', pendingScroll: null });
      } else {
        setState(ctx, { search: text });
      }
    },

    consumePendingScroll() {
      setState(ctx, { pendingScroll: null });
    },

    toggleFullscreen() {
      setState(ctx, { fullscreen: !getState(ctx).fullscreen });
    },

    // Works before the first load and during a switch: the write goes to the database
    // that was current when the change was asked for.
    async updateSettings(patch) {
      const db = currentDatabase();
      const dbEpoch = getState(ctx).dbEpoch;
      const finalPatch = applyAiSettingsPatch(getState(ctx).settings, patch);
      await settingsRepo.update(finalPatch, db);
      if (currentDatabase() === db && getState(ctx).dbEpoch === dbEpoch) {
        setState(ctx, { settings: { ...getState(ctx).settings, ...finalPatch } });
      }
    },

    revealListPane() {
      setState(ctx, { settings: { ...getState(ctx).settings, leftHidden: false } });
      return actions.updateSettings({ leftHidden: false });
    },

    async setAiConnectionVerified(connection, verified, dbEpoch) {
      const db = currentDatabase();
      const current = () => {
        const { settings, dbEpoch: epoch } = getState(ctx);
        return (
          epoch === dbEpoch &&
          currentDatabase() === db &&
          settings.aiBaseUrl === connection.baseUrl &&
          settings.aiApiKey === connection.apiKey &&
          settings.aiModel === connection.model
        );
      };
      if (!current()) return false;
      const written = await settingsRepo.setAiVerification(connection, verified, db).catch(() => false);
      if (!written || !current()) return false;
      setState(ctx, { settings: { ...getState(ctx).settings, aiKeyVerified: verified } });
      return true;
    },
  };
  return actions;
}
