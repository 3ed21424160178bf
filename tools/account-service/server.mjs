#!/usr/bin/env node
// Starts the account service. Options (each also as an environment variable):
//   --host ADDRESS   KESTO_ACCOUNT_HOST   default 127.0.0.1 (loopback only)
//   --port N         KESTO_ACCOUNT_PORT   default 47831
//   --data FILE      KESTO_ACCOUNT_DATA   default tools/account-service/data/account.sqlite
//   --origin ORIGIN  KESTO_ACCOUNT_ORIGINS (comma-separated) — page origins allowed to call it;
//                    default any origin (the service uses bearer tokens only, never cookies)
//   --sms-log FILE   KESTO_ACCOUNT_SMS_LOG — also append the SMS code lines to this file
import { appendFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startAccountService } from './service.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: {
    host: { type: 'string' },
    port: { type: 'string' },
    data: { type: 'string' },
    origin: { type: 'string', multiple: true },
    'sms-log': { type: 'string' },
  },
});

const host = values.host ?? process.env.KESTO_ACCOUNT_HOST ?? '127.0.0.1';
const port = Number(values.port ?? process.env.KESTO_ACCOUNT_PORT ?? 47831);
const dataFile = values.data ?? process.env.KESTO_ACCOUNT_DATA ?? join(here, 'data', 'account.sqlite');
const origins = values.origin ?? process.env.KESTO_ACCOUNT_ORIGINS?.split(',').filter(Boolean);
const smsLog = values['sms-log'] ?? process.env.KESTO_ACCOUNT_SMS_LOG;

function log(line) {
  console.log(line);
  if (smsLog && line.startsWith('[sms] ')) appendFileSync(smsLog, `${line}\n`, { mode: 0o600 });
}

const service = await startAccountService({
  host,
  port,
  dataFile,
  log,
  allowedOrigins: origins?.length ? origins : '*',
});
console.log(`[account-service] listening on ${service.url} (data: ${dataFile})`);
if (!['127.0.0.1', '::1', 'localhost'].includes(host)) {
  console.log('[account-service] reachable beyond this machine over plain HTTP: put it behind a TLS proxy');
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    service.close().then(() => process.exit(0));
  });
}
