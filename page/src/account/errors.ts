/** The account service answered, but not with success, or a local check failed. */
export class AccountHttpError extends Error {
  override name = 'AccountHttpError';
  constructor(
    message: string,
    readonly status: number,
    readonly code?: string,
  ) {
    super(message);
  }
}

export const NETWORK_ERROR_MESSAGE = '网络异常，请稍后再试';

/** The request could not be sent, failed in transit, or timed out. */
export class AccountNetworkError extends Error {
  override name = 'AccountNetworkError';
  constructor(message = NETWORK_ERROR_MESSAGE, options?: ErrorOptions) {
    super(message, options);
  }
}

/** How an account database switch ended when it failed. */
export type AccountDbRecoveryStatus = 'superseded' | 'restored' | 'unrecoverable';

export const OPERATION_SUPERSEDED = '账号操作已被更新请求取代';
export const SWITCH_SUPERSEDED = '账号切换已被更新请求取代';

/** Marks an error with the state the workbench was left in; a non-error becomes one. */
export function withRecoveryStatus(
  reason: unknown,
  status: AccountDbRecoveryStatus,
  fallback = '数据库切换失败',
): Error {
  const error =
    reason instanceof Error
      ? reason
      : new Error(typeof reason === 'string' && reason !== '' ? reason : fallback, { cause: reason });
  (error as Error & { accountDbRecoveryStatus?: AccountDbRecoveryStatus }).accountDbRecoveryStatus = status;
  return error;
}

export function superseded(message = OPERATION_SUPERSEDED): Error {
  return withRecoveryStatus(new Error(message), 'superseded');
}

/** An error without a recovery status counts as unrecoverable wherever the status is read. */
export function recoveryStatusOf(error: unknown): AccountDbRecoveryStatus {
  const status = (error as { accountDbRecoveryStatus?: unknown } | null)?.accountDbRecoveryStatus;
  return status === 'superseded' || status === 'restored' ? status : 'unrecoverable';
}

export function hasRecoveryStatus(error: unknown): boolean {
  return typeof (error as { accountDbRecoveryStatus?: unknown } | null)?.accountDbRecoveryStatus === 'string';
}
