// The service's one SQLite database, held by sql.js (SQLite compiled to WebAssembly, shipped whole
// in its npm package, so it installs and runs without any native build or download). sql.js works
// on an in-memory copy; every committed change is written back to the file before the request is
// answered (a temporary file, flushed, then renamed over the old one), so a restart or a crash
// never loses an answered change and never leaves a half-written file.
import {
  closeSync,
  existsSync,
  fsyncSync,
  mkdirSync,
  openSync,
  readFileSync,
  renameSync,
  writeSync,
} from 'node:fs';
import { dirname } from 'node:path';
import initSqlJs from 'sql.js';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  central_user_id TEXT NOT NULL UNIQUE,
  phone TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sms_codes (
  phone TEXT PRIMARY KEY,
  code_hash TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sync_meta (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  version INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_records (
  user_id TEXT NOT NULL,
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  conversation_id TEXT,
  updated_at REAL NOT NULL,
  deleted INTEGER NOT NULL,
  body TEXT NOT NULL,
  ver INTEGER NOT NULL,
  writer TEXT NOT NULL,
  PRIMARY KEY (user_id, collection, id)
);
CREATE INDEX IF NOT EXISTS sync_records_by_ver ON sync_records (user_id, ver);
CREATE INDEX IF NOT EXISTS sync_records_by_conversation ON sync_records (user_id, conversation_id);
`;

/**
 * Opens (or creates) the database file. `path` null keeps everything in memory (tests that do
 * not care about restarts).
 */
export async function openStorage(path) {
  const SQL = await initSqlJs();
  const db = path && existsSync(path) ? new SQL.Database(readFileSync(path)) : new SQL.Database();
  db.run('PRAGMA foreign_keys = ON');
  db.exec(SCHEMA);
  if (path) mkdirSync(dirname(path), { recursive: true });

  function persist() {
    if (!path) return;
    const bytes = db.export();
    // export() resets the connection's settings; keep the foreign keys on.
    db.run('PRAGMA foreign_keys = ON');
    const temporary = `${path}.tmp`;
    const fd = openSync(temporary, 'w', 0o600);
    try {
      writeSync(fd, bytes);
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(temporary, path);
  }

  return {
    /** Every row of a parameterised query as plain objects. */
    all(sql, params = []) {
      const statement = db.prepare(sql);
      try {
        statement.bind(params);
        const rows = [];
        while (statement.step()) rows.push(statement.getAsObject());
        return rows;
      } finally {
        statement.free();
      }
    },
    /** The first row of a parameterised query, or undefined. */
    get(sql, params = []) {
      const statement = db.prepare(sql);
      try {
        statement.bind(params);
        return statement.step() ? statement.getAsObject() : undefined;
      } finally {
        statement.free();
      }
    },
    run(sql, params = []) {
      db.run(sql, params);
    },
    /** A statement prepared once for many parameter sets (a push of many records). */
    prepare(sql) {
      const statement = db.prepare(sql);
      return {
        get(params) {
          statement.bind(params);
          const row = statement.step() ? statement.getAsObject() : undefined;
          statement.reset();
          return row;
        },
        all(params) {
          statement.bind(params);
          const rows = [];
          while (statement.step()) rows.push(statement.getAsObject());
          statement.reset();
          return rows;
        },
        run(params) {
          statement.run(params);
        },
        free: () => statement.free(),
      };
    },
    /**
     * Runs `work` in one transaction: all of it is committed and written to the file, or none of
     * it. Answers what `work` answers.
     */
    transaction(work) {
      db.run('BEGIN IMMEDIATE');
      let result;
      try {
        result = work();
        db.run('COMMIT');
      } catch (error) {
        db.run('ROLLBACK');
        throw error;
      }
      persist();
      return result;
    },
    close() {
      db.close();
    },
  };
}
