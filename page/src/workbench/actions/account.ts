import { setState, type WorkbenchContext } from '../context';

export interface AccountActions {
  initAccount(): Promise<void>;
}

/**
 * Without the account service the page always runs signed out. Signing in, the token vault
 * and the per-account database switch hook in here.
 */
export function accountActions(ctx: WorkbenchContext): AccountActions {
  return {
    async initAccount() {
      setState(ctx, { accountStatus: 'anonymous', accountUser: null });
    },
  };
}
