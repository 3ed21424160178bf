import { currentDatabase, type KestoDatabase, switchDatabase } from './database';

let counter = 0;

/** Switches to a database no other test has used and returns its handle. */
export async function freshCurrentDatabase(): Promise<KestoDatabase> {
  counter += 1;
  await switchDatabase(`test-${Date.now().toString(36)}-${counter}`);
  return currentDatabase();
}
