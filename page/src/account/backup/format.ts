/** What every backup file says it is; a file with any other `schema` is refused. */
export const BACKUP_SCHEMA = 'kesto-corpus';
export const BACKUP_VERSION = 1;

export const IMPORT_READ_FAILED = '读取文件失败';
export const IMPORT_NOT_JSON = '文件不是有效的 JSON';
export const IMPORT_WRONG_FORMAT = '文件格式不匹配（不是「墨栈工坊」导出的语料库文件）';
export const IMPORT_FAILED = '导入失败';

/** The record arrays of a backup, in file order; each names the table it comes from. */
export const BACKUP_TABLES = [
  'conversations',
  'messages',
  'parkedItems',
  'fixedVersions',
  'favorites',
] as const;
export type BackupTable = (typeof BACKUP_TABLES)[number];

/**
 * A parsed file is a backup when it is an object that names our schema and carries the four
 * record arrays every version has written. `favorites` and `settings` came later and may be absent.
 */
export function isBackupFile(value: unknown): boolean {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const file = value as Record<string, unknown>;
  return (
    file.schema === BACKUP_SCHEMA &&
    Array.isArray(file.conversations) &&
    Array.isArray(file.messages) &&
    Array.isArray(file.parkedItems) &&
    Array.isArray(file.fixedVersions)
  );
}

/** YYYY-MM-DD of the UTC day the time falls on. */
function utcDay(at: number): string {
  return new Date(at).toISOString().slice(0, 10);
}

export function backupFileName(exportedAt: number): string {
  return `kesto-corpus-${utcDay(exportedAt)}.json`;
}

export function markdownFileName(at: number): string {
  return `kesto-corpus-${utcDay(at)}.md`;
}
