export { applyAiSettingsPatch, isAiKeyUsable, normalizeBaseUrl } from './aiKey';
export { forgetKnownAiKeysForTests } from './aiKeyAtRest';
export { aiKeyring } from './aiKeyring';
export * from './builtins';
export {
  type ChangeBatch,
  type ChangeKind,
  type ChangeListener,
  markChangeOrigin,
  type StoreChange,
  subscribeToChanges,
} from './changeFeed';
export { now, setClock } from './clock';
export { type ConversationContents, readConversationContents } from './conversationContents';
export { type ConversationCreateOptions, conversationRepo } from './conversationRepo';
export {
  ACTIVE_DB_USER_KEY,
  activeDatabaseUser,
  currentDatabase,
  currentDatabaseName,
  DATABASE_BASE_NAME,
  databaseNameFor,
  KestoDatabase,
  resetCurrentDatabaseForTests,
  SCHEMA_VERSION,
  switchDatabase,
} from './database';
export { favoriteRepo } from './favoriteRepo';
export { fixedVersionRepo } from './fixedVersionRepo';
export { fallbackId, newId, setIdFactory } from './ids';
export {
  type LibraryLoad,
  libraryLoader,
  runStartupSteps,
  type ShownConversationChoice,
} from './libraryLoad';
export { messageRepo } from './messageRepo';
export { byAboveLineThenOrder, byOrder, byPinnedThenOrder, nextOrder, ORDER_STEP } from './order';
export { READ_PAGE, readAllInPages } from './pagedRead';
export { PARKED_CONVERSATION_MISSING, parkedRepo } from './parkedRepo';
export type * from './records';
export { type SearchRecords, searchRepo } from './searchRepo';
export * from './settings';
export type { AiConnectionValues } from './settingsAi';
export { settingsRepo } from './settingsRepo';
export {
  makeTombstone,
  TOMBSTONE_COLLECTIONS,
  TOMBSTONE_TABLE,
  tombstoneKey,
  writeTombstone,
} from './tombstones';
export { type LibraryTableName, writeTogether } from './transactions';
