import { currentDatabase, currentDatabaseName, KestoDatabase } from '../../store';
import { createDataJobs, type DataJobs } from './jobs';

/** One handle per database name, kept open: a worker, or a page reaching a library that is not current. */
export function databasesByName(): (name: string) => KestoDatabase {
  const open = new Map<string, KestoDatabase>();
  return (name) => {
    let db = open.get(name);
    if (!db) {
      db = new KestoDatabase(name);
      open.set(name, db);
    }
    return db;
  };
}

/**
 * The data jobs on the page's own thread: where no worker can start (a test runner), and the
 * fallback when one fails to. The current library is reached through the page's own handle.
 */
export function inThreadDataJobs(): DataJobs {
  const other = databasesByName();
  return createDataJobs((name) => (name === currentDatabaseName() ? currentDatabase() : other(name)));
}
