import Dexie from 'dexie';
import {
  aiKeyring,
  currentDatabase,
  currentDatabaseName,
  forgetKnownAiKeysForTests,
  resetCurrentDatabaseForTests,
} from '../store';
import { createWorkbenchStore, type WorkbenchStore } from './store';

/** A workbench on an empty anonymous database. For tests only. */
export async function freshWorkbench(): Promise<WorkbenchStore> {
  try {
    localStorage.clear();
  } catch {
    // jsdom always has localStorage; other environments may not.
  }
  resetCurrentDatabaseForTests();
  currentDatabase().close({ disableAutoOpen: false });
  await Dexie.delete(currentDatabaseName());
  // The AI key rests outside the database; an earlier test's key must not reach this one.
  await aiKeyring().write(currentDatabaseName(), null);
  forgetKnownAiKeysForTests();
  resetCurrentDatabaseForTests();
  return createWorkbenchStore();
}

/** Lets every queued promise callback and fake-indexeddb task run. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
