// The versioned copy of each user's library. Every record is kept as the page sends it, one row per
// (collection, id), with the version of the push that last changed it and the session that wrote
// it. A pull answers the rows changed after the caller's version; a push merges record by record,
// keeping the newer side and never bringing back a deleted conversation, message or parked draft.
import { ServiceError } from './errors.mjs';

const COLLECTIONS = ['conversations', 'messages', 'parked', 'favorites', 'fixedContents', 'settings'];
/** A deletion in these collections is final: a live copy arriving later does not undo it. */
const BLOCKING = new Set(['conversations', 'messages', 'parked']);
const OWNED_BY_CONVERSATION = new Set(['messages', 'parked']);
const MAX_ID_LENGTH = 200;
export const MAX_DELETE_IDS = 5000;

function timeOf(value) {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0;
}

function isRecordId(value) {
  return typeof value === 'string' && value !== '' && value.length <= MAX_ID_LENGTH;
}

function isPlainEntry(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && isRecordId(value.id);
}

function marker(id, updatedAt) {
  return { id, updatedAt, deleted: true };
}

export function createSyncStore(storage, { now }) {
  function versionOf(userId) {
    return storage.get('SELECT version FROM sync_meta WHERE user_id = ?', [userId])?.version ?? 0;
  }

  function nextVersion(userId) {
    const version = versionOf(userId) + 1;
    storage.run(
      `INSERT INTO sync_meta (user_id, version) VALUES (?, ?)
       ON CONFLICT (user_id) DO UPDATE SET version = excluded.version`,
      [userId, version],
    );
    return version;
  }

  /** A writer of many rows in one transaction; the version is taken on the first change only. */
  function rowWriter(userId, writer) {
    let version = null;
    const upsert = storage.prepare(
      `INSERT INTO sync_records (user_id, collection, id, conversation_id, updated_at, deleted, body, ver, writer)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
       ON CONFLICT (user_id, collection, id) DO UPDATE SET conversation_id = excluded.conversation_id,
         updated_at = excluded.updated_at, deleted = excluded.deleted, body = excluded.body,
         ver = excluded.ver, writer = excluded.writer`,
    );
    const read = storage.prepare(
      'SELECT updated_at, deleted, conversation_id FROM sync_records WHERE user_id = ? AND collection = ? AND id = ?',
    );
    let written = 0;
    return {
      read: (collection, id) => read.get([userId, collection, id]),
      write(collection, id, conversationId, entry) {
        if (version === null) version = nextVersion(userId);
        upsert.run([
          userId,
          collection,
          id,
          conversationId,
          entry.updatedAt,
          entry.deleted ? 1 : 0,
          JSON.stringify(entry),
          version,
          writer,
        ]);
        written += 1;
      },
      get written() {
        return written;
      },
      finish() {
        upsert.free();
        read.free();
      },
    };
  }

  function deletedConversation(rows, conversationId) {
    if (typeof conversationId !== 'string') return undefined;
    const row = rows.read('conversations', conversationId);
    return row?.deleted ? row : undefined;
  }

  /** Merges one pushed entry; answers whether it changed the stored copy. */
  function mergeEntry(rows, collection, raw) {
    const id = raw.id;
    const updatedAt = timeOf(raw.updatedAt);
    const conversationId =
      OWNED_BY_CONVERSATION.has(collection) && typeof raw.conversationId === 'string'
        ? raw.conversationId
        : null;
    const stored = rows.read(collection, id);
    const blocking = BLOCKING.has(collection);

    if (raw.deleted === true) {
      const replaces = !stored
        ? true
        : stored.deleted
          ? updatedAt > stored.updated_at
          : blocking || updatedAt >= stored.updated_at;
      if (replaces) rows.write(collection, id, stored?.conversation_id ?? null, marker(id, updatedAt));
      return;
    }

    if (stored?.deleted && blocking) return;
    const gone = OWNED_BY_CONVERSATION.has(collection)
      ? deletedConversation(rows, conversationId)
      : undefined;
    if (gone) {
      // A message of a conversation deleted on another device: keep it deleted here too.
      if (!stored)
        rows.write(collection, id, conversationId, marker(id, Math.max(updatedAt, gone.updated_at)));
      return;
    }
    if (stored && updatedAt <= stored.updated_at) return;
    const { deleted: _deleted, ...record } = raw;
    rows.write(collection, id, conversationId, { ...record, updatedAt });
  }

  return {
    versionOf,

    /**
     * The rows changed after `since`. A caller that claims a version this store never reached has
     * not seen this store at all (it was reset or moved) and gets everything.
     */
    pull(userId, since) {
      const version = versionOf(userId);
      const after = Number.isFinite(since) && since >= 0 && since <= version ? since : 0;
      const data = {};
      for (const row of storage.all(
        'SELECT collection, body FROM sync_records WHERE user_id = ? AND ver > ?',
        [userId, after],
      )) {
        const list = data[row.collection] ?? [];
        list.push(JSON.parse(row.body));
        data[row.collection] = list;
      }
      return { data, version };
    },

    /**
     * Stale when another session changed something after `baseVer`: the caller must pull and merge
     * that first. A caller's own earlier pushes never make it stale, so a device that keeps
     * pushing without pulling in between is not sent round a pull each time.
     */
    push(userId, writer, payload, baseVer) {
      if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) {
        throw new ServiceError(400, 'invalid_payload');
      }
      if (typeof baseVer !== 'number' || !Number.isFinite(baseVer) || baseVer < 0) {
        throw new ServiceError(400, 'invalid_base_version');
      }
      const newer = storage.get(
        'SELECT 1 AS found FROM sync_records WHERE user_id = ? AND ver > ? AND writer <> ? LIMIT 1',
        [userId, baseVer, writer],
      );
      if (newer) return { stale: true, version: versionOf(userId), applied: 0 };

      const applied = storage.transaction(() => {
        const rows = rowWriter(userId, writer);
        try {
          // Conversations first, so that messages of a conversation deleted in this same push
          // are recognised as such.
          for (const collection of COLLECTIONS) {
            const entries = payload[collection];
            if (!Array.isArray(entries)) continue;
            for (const entry of entries) if (isPlainEntry(entry)) mergeEntry(rows, collection, entry);
          }
          return rows.written;
        } finally {
          rows.finish();
        }
      });
      return { stale: false, version: versionOf(userId), applied };
    },

    /** Deletes conversations with their messages and parked drafts; the markers reach other devices. */
    deleteConversations(userId, writer, ids) {
      if (!Array.isArray(ids) || ids.length > MAX_DELETE_IDS || !ids.every(isRecordId)) {
        throw new ServiceError(400, 'invalid_ids');
      }
      const time = now();
      storage.transaction(() => {
        const rows = rowWriter(userId, writer);
        const owned = storage.prepare(
          `SELECT collection, id, updated_at FROM sync_records
           WHERE user_id = ? AND conversation_id = ? AND deleted = 0 AND collection IN ('messages', 'parked')`,
        );
        try {
          for (const id of new Set(ids)) {
            const stored = rows.read('conversations', id);
            if (stored?.deleted) continue;
            const at = Math.max(time, stored?.updated_at ?? 0);
            rows.write('conversations', id, null, marker(id, at));
            for (const item of owned.all([userId, id])) {
              rows.write(item.collection, item.id, id, marker(item.id, Math.max(at, item.updated_at)));
            }
          }
        } finally {
          owned.free();
          rows.finish();
        }
      });
      return { deleted: new Set(ids).size };
    },
  };
}
