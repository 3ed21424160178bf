// Sign-in by SMS code, users and sessions. Codes are written to the service's log instead of being
// sent; codes and tokens are kept only as SHA-256 digests, so the database file never holds a
// usable secret.
import { createHash, randomBytes, randomInt, randomUUID, timingSafeEqual } from 'node:crypto';
import { ServiceError } from './errors.mjs';
import { CODE_RULE, checkDisplayName, PHONE_RULE } from './rules.mjs';

const CODE_LIFETIME_MS = 5 * 60 * 1000;
const RESEND_WAIT_MS = 60 * 1000;
const CODE_ATTEMPTS = 5;
const SESSION_LIFETIME_MS = 180 * 24 * 60 * 60 * 1000;

function digest(text) {
  return createHash('sha256').update(text, 'utf8').digest('hex');
}

function sameDigest(a, b) {
  const left = Buffer.from(a, 'hex');
  const right = Buffer.from(b, 'hex');
  return left.length === right.length && timingSafeEqual(left, right);
}

export function publicUser(row) {
  return {
    id: row.id,
    centralUserId: row.central_user_id,
    phone: row.phone,
    email: row.email,
    nickname: row.nickname,
  };
}

export function createAccounts(storage, { now, log }) {
  function userById(id) {
    return storage.get('SELECT * FROM users WHERE id = ?', [id]);
  }

  return {
    sendCode(phone) {
      if (typeof phone !== 'string' || !PHONE_RULE.test(phone)) throw new ServiceError(400, 'invalid_phone');
      const time = now();
      const earlier = storage.get('SELECT sent_at FROM sms_codes WHERE phone = ?', [phone]);
      if (earlier && time - earlier.sent_at < RESEND_WAIT_MS) throw new ServiceError(429, 'rate_limited');
      const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
      storage.transaction(() =>
        storage.run(
          `INSERT INTO sms_codes (phone, code_hash, sent_at, expires_at, attempts) VALUES (?, ?, ?, ?, 0)
           ON CONFLICT (phone) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at,
             expires_at = excluded.expires_at, attempts = 0`,
          [phone, digest(`${phone}:${code}`), time, time + CODE_LIFETIME_MS],
        ),
      );
      log(`[sms] ${phone} code ${code}`);
      return { sent: true };
    },

    /** Checks the code, creates the user on first sign-in, and opens a session. */
    login(phone, code) {
      if (typeof phone !== 'string' || !PHONE_RULE.test(phone)) throw new ServiceError(400, 'invalid_phone');
      if (typeof code !== 'string' || !CODE_RULE.test(code)) throw new ServiceError(400, 'invalid_code');
      const time = now();
      const pending = storage.get('SELECT * FROM sms_codes WHERE phone = ?', [phone]);
      if (!pending || pending.expires_at <= time || pending.attempts >= CODE_ATTEMPTS) {
        throw new ServiceError(400, 'invalid_code');
      }
      if (!sameDigest(pending.code_hash, digest(`${phone}:${code}`))) {
        storage.transaction(() =>
          storage.run('UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = ?', [phone]),
        );
        throw new ServiceError(400, 'invalid_code');
      }
      const token = randomBytes(32).toString('base64url');
      const user = storage.transaction(() => {
        storage.run('DELETE FROM sms_codes WHERE phone = ?', [phone]);
        let row = storage.get('SELECT * FROM users WHERE phone = ?', [phone]);
        if (!row) {
          storage.run(
            'INSERT INTO users (id, central_user_id, phone, email, nickname, created_at) VALUES (?, ?, ?, ?, ?, ?)',
            [randomUUID(), randomUUID(), phone, '', '', time],
          );
          row = storage.get('SELECT * FROM users WHERE phone = ?', [phone]);
        }
        storage.run(
          'INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)',
          [digest(token), row.id, time, time + SESSION_LIFETIME_MS],
        );
        return publicUser(row);
      });
      return { token, user };
    },

    /** The session of a bearer token, or a 401 refusal. */
    session(token) {
      if (typeof token !== 'string' || token === '') throw new ServiceError(401, 'unauthorized');
      const tokenHash = digest(token);
      const row = storage.get('SELECT * FROM sessions WHERE token_hash = ?', [tokenHash]);
      if (!row || row.expires_at <= now()) throw new ServiceError(401, 'unauthorized');
      const user = userById(row.user_id);
      if (!user) throw new ServiceError(401, 'unauthorized');
      return { id: tokenHash, user: publicUser(user) };
    },

    setDisplayName(session, displayName) {
      const checked = checkDisplayName(displayName);
      if (checked.error) throw new ServiceError(400, checked.error);
      storage.transaction(() =>
        storage.run('UPDATE users SET nickname = ? WHERE id = ?', [checked.name, session.user.id]),
      );
      return { user: publicUser(userById(session.user.id)) };
    },

    logout(session) {
      storage.transaction(() => storage.run('DELETE FROM sessions WHERE token_hash = ?', [session.id]));
      return {};
    },
  };
}
