// The throw-away PostgreSQL server the benchmark runs kesto-sync on: one cluster for the whole run
// (server/tests/pg-cluster.sh, in a folder under /tmp that its owner check removes should this
// process die), a fresh database per figure group, and pg_stat_statements for the time the server
// itself spent executing statements.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT } from './service.mjs';

const SCRIPT = join(ROOT, 'server', 'tests', 'pg-cluster.sh');

function psqlBinary() {
  const root = '/usr/lib/postgresql';
  const versions = existsSync(root) ? readdirSync(root).sort((a, b) => Number(a) - Number(b)) : [];
  for (const version of versions.reverse()) {
    const file = join(root, version, 'bin', 'psql');
    if (existsSync(file)) return file;
  }
  return 'psql';
}

let cluster = null;
let databases = 0;

/** Whether PostgreSQL is installed here (pg-cluster.sh finds its initdb). */
export function postgresPresent() {
  return existsSync('/usr/lib/postgresql') && readdirSync('/usr/lib/postgresql').length > 0;
}

/** The SQL answer of `sql` on database `url`, tab-separated, without headers. */
export function query(url, sql) {
  return execFileSync(
    psqlBinary(),
    ['-X', '-q', '-A', '-t', '-F', '\t', '-v', 'ON_ERROR_STOP=1', '-d', url, '-c', sql],
    {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  ).trim();
}

function withDatabase(url, name) {
  return url.replace(/\/[^/]*$/, `/${name}`);
}

/**
 * Starts the cluster (once), with pg_stat_statements loaded where it can be: that needs the
 * library preloaded, so the server is set up, stopped and started again. Answers its address.
 */
export function startCluster() {
  if (cluster) return cluster.url;
  const dir = mkdtempSync(join(tmpdir(), 'kesto-sync-pg-bench-'));
  const start = () =>
    execFileSync('bash', [SCRIPT, 'start', dir, String(process.pid)], { encoding: 'utf8' }).trim();
  cluster = { dir, url: start(), statements: false };
  try {
    query(cluster.url, "ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements'");
    execFileSync('bash', [SCRIPT, 'stop', dir]);
    cluster.url = start();
    query(cluster.url, 'CREATE EXTENSION IF NOT EXISTS pg_stat_statements');
    cluster.statements = true;
  } catch (error) {
    console.log(
      `  pg_stat_statements is not available (${String(error.message).split('\n')[0]}): the database's share is not measured`,
    );
  }
  return cluster.url;
}

/** Stops the cluster and deletes its folder; safe to call when none runs. */
export function removeCluster() {
  if (!cluster) return;
  const { dir } = cluster;
  cluster = null;
  try {
    execFileSync('bash', [SCRIPT, 'remove', dir], { stdio: 'ignore' });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
process.on('exit', () => {
  // The services are killed first (their exit handler was registered earlier).
  try {
    removeCluster();
  } catch {
    // nothing more to do while exiting
  }
});

/** A new empty database on the cluster: its address, its size on disk, and remove(). */
export function freshDatabase(label) {
  const base = startCluster();
  databases += 1;
  const name = `bench_${label.replace(/[^a-z0-9]+/gi, '_').toLowerCase()}_${databases}`;
  query(base, `CREATE DATABASE ${name}`);
  return {
    file: withDatabase(base, name),
    bytes: () => Number(query(base, `SELECT pg_database_size('${name}')`)),
    remove: () => {
      try {
        query(base, `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`);
      } catch {
        // the cluster is removed at the end anyway
      }
    },
    /** Milliseconds PostgreSQL spent executing statements on this database so far (null without pg_stat_statements). */
    statementMs: () =>
      cluster?.statements
        ? Number(
            query(
              base,
              `SELECT coalesce(sum(s.total_exec_time), 0) FROM pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid WHERE d.datname = '${name}'`,
            ),
          )
        : null,
  };
}
