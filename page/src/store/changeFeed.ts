import Dexie, {
  type DBCore,
  type DBCoreMutateRequest,
  type DBCoreMutateResponse,
  type DBCoreTable,
  type Middleware,
} from 'dexie';

export type ChangeKind = 'put' | 'delete';

/** One record written or deleted. */
export interface StoreChange {
  /** The Dexie table name (`conversations`, `messages`, `parkedItems`, …). */
  table: string;
  id: string;
  kind: ChangeKind;
  /** The conversation the record belongs to, for records that have one (messages, parked items). */
  conversationId?: string;
  /** The fields a partial update named; absent when a whole record was written, and for deletions. */
  fields?: readonly string[];
}

/** Everything one committed transaction changed, in the order it was written. */
export interface ChangeBatch {
  /** Name of the database written to; it need not be the current one. */
  database: string;
  /** What the writer declared with `markChangeOrigin`; null for ordinary writes. */
  origin: string | null;
  changes: readonly StoreChange[];
}

export type ChangeListener = (batch: ChangeBatch) => void;

const listeners = new Set<ChangeListener>();

interface Pending {
  database: string;
  changes: StoreChange[];
}

// Keyed by the IndexedDB transaction: an aborted one is simply never published and forgotten.
const pending = new WeakMap<object, Pending>();
const origins = new WeakMap<object, string>();

/**
 * Calls the listener after every committed transaction that changed records. Listeners run
 * after the commit, never inside it; one that throws does not stop the others.
 */
export function subscribeToChanges(listener: ChangeListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/**
 * Tags the Dexie transaction this is called in, so listeners can tell bulk writes (a cloud
 * merge, a backup import) from ordinary ones. Outside a transaction it does nothing.
 */
export function markChangeOrigin(origin: string): void {
  const idbtrans = (Dexie.currentTransaction as { idbtrans?: object } | null)?.idbtrans;
  if (idbtrans) origins.set(idbtrans, origin);
}

function publish(trans: object): void {
  const entry = pending.get(trans);
  pending.delete(trans);
  if (!entry || entry.changes.length === 0) return;
  const batch: ChangeBatch = {
    database: entry.database,
    origin: origins.get(trans) ?? null,
    changes: entry.changes,
  };
  for (const listener of [...listeners]) {
    try {
      listener(batch);
    } catch (error) {
      console.error('[store] change listener failed', error);
    }
  }
}

/** The entry of a write transaction; its publication waits for the commit. */
function entryFor(database: string, trans: object): Pending {
  let entry = pending.get(trans);
  if (!entry) {
    entry = { database, changes: [] };
    pending.set(trans, entry);
    (trans as IDBTransaction).addEventListener('complete', () => publish(trans), { once: true });
  }
  return entry;
}

interface Owned {
  id: string;
  conversationId?: string;
}

/**
 * The records a deletion is about to remove, with their owners where the table has them. Only
 * Dexie's own promises are chained here: a native await would lose the transaction zone.
 */
function doomed(table: DBCoreTable, req: DBCoreMutateRequest, owned: boolean): PromiseLike<Owned[]> | null {
  const keyPath = table.schema.primaryKey.keyPath as string;
  if (req.type === 'delete') {
    if (!owned) return null;
    return table
      .getMany({ trans: req.trans, keys: req.keys })
      .then((values) =>
        req.keys.map((id, i) => ({ id: String(id), conversationId: values[i]?.conversationId })),
      );
  }
  if (req.type !== 'deleteRange') return null;
  return table
    .query({ trans: req.trans, values: owned, query: { index: table.schema.primaryKey, range: req.range } })
    .then(({ result }) =>
      owned
        ? result.map((value) => ({ id: String(value[keyPath]), conversationId: value.conversationId }))
        : result.map((id) => ({ id: String(id) })),
    );
}

function written(table: DBCoreTable, req: DBCoreMutateRequest, res: DBCoreMutateResponse): StoreChange[] {
  if (req.type !== 'add' && req.type !== 'put') return [];
  const keyPath = table.schema.primaryKey.keyPath as string;
  const updates = req.type === 'put' ? req.updates : undefined;
  const specs = updates ? new Map(updates.keys.map((key, i) => [key, updates.changeSpecs[i]])) : null;
  const changeSpec = req.type === 'put' ? req.changeSpec : undefined;
  const changes: StoreChange[] = [];
  req.values.forEach((value, i) => {
    if (res.failures[i]) return;
    const id = req.keys?.[i] ?? value?.[keyPath];
    const change: StoreChange = { table: table.name, id: String(id), kind: 'put' };
    if (typeof value?.conversationId === 'string') change.conversationId = value.conversationId;
    const spec = changeSpec || specs?.get(id);
    if (spec) change.fields = Object.keys(spec);
    changes.push(change);
  });
  return changes;
}

/**
 * A Dexie middleware that notes each write of a transaction and publishes them together once it
 * commits. While nobody listens it costs one check per write.
 */
export function changeFeedMiddleware(database: string): Middleware<DBCore> {
  return {
    stack: 'dbcore',
    name: 'changeFeed',
    create: (down) => ({
      ...down,
      // Registered before Dexie's own completion handler, so listeners have run by the time the
      // writer's promise resolves.
      transaction(stores, mode, options) {
        const trans = down.transaction(stores, mode, options);
        if (mode === 'readwrite' && listeners.size > 0) entryFor(database, trans);
        return trans;
      },
      table(name) {
        const table = down.table(name);
        const owned = table.schema.indexes.some((index) => index.name === 'conversationId');
        return {
          ...table,
          mutate(req) {
            if (listeners.size === 0) return table.mutate(req);
            const note = (removed: readonly Owned[], res: DBCoreMutateResponse) => {
              const changes = written(table, req, res);
              for (const { id, conversationId } of removed) {
                const change: StoreChange = { table: name, id, kind: 'delete' };
                if (conversationId) change.conversationId = conversationId;
                changes.push(change);
              }
              if (changes.length > 0) entryFor(database, req.trans).changes.push(...changes);
              return res;
            };
            const reading = doomed(table, req, owned);
            if (reading) {
              return reading.then((removed) =>
                table.mutate(req).then((res) => note(removed, res)),
              ) as Promise<DBCoreMutateResponse>;
            }
            const plain: readonly Owned[] =
              req.type === 'delete' ? req.keys.map((id) => ({ id: String(id) })) : [];
            return table.mutate(req).then((res) => note(plain, res));
          },
        };
      },
    }),
  };
}
