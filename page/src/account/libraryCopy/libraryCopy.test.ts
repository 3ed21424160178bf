import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  type ChangeBatch,
  currentDatabase,
  type KestoDatabase,
  type Message,
  SETTINGS_ID,
  subscribeToChanges,
} from '../../store';
import {
  makeConversation,
  makeFavorite,
  makeFixedVersion,
  makeMessage,
  makeParked,
} from '../../store/testing';
import type { WorkbenchStore } from '../../workbench';
import { freshWorkbench } from '../../workbench/testSupport';
import { type AccountStore, createAccountStore } from '../accountStore';
import { libraryCopyAnswer } from './answers';
import { createLibraryCopyOffer, LIBRARY_COPY_FAILED, type LibraryCopyOffer } from './offer';

let wb: WorkbenchStore;
let account: AccountStore;
let offer: LibraryCopyOffer;
let users = 0;

beforeEach(async () => {
  wb = await freshWorkbench();
  account = createAccountStore();
  offer = createLibraryCopyOffer(wb, account);
  await wb.init();
});

afterEach(() => offer.dispose());

/** An account id no other test has used, so its library starts empty. */
const newUser = () => `copy-${Date.now().toString(36)}-${++users}`;

const LIBRARY_TABLES = [
  'conversations',
  'messages',
  'parkedItems',
  'fixedVersions',
  'favorites',
  'settings',
  'tombstones',
] as const;

async function snapshot(db: KestoDatabase) {
  const tables = await Promise.all(LIBRARY_TABLES.map((name) => db.table(name).toArray()));
  return Object.fromEntries(LIBRARY_TABLES.map((name, i) => [name, tables[i]]));
}

/** Three conversations (one archived) with messages, a parked draft, a favourite and a fixed content. */
async function seedSignedOutLibrary(extraMessages: Message[] = []) {
  const db = currentDatabase();
  await db.conversations.bulkPut([
    makeConversation('c1', { order: 1000, draft: '未发的草稿' }),
    makeConversation('c2', { order: 2000 }),
    makeConversation('c3', { order: 3000, archived: true }),
  ]);
  await db.messages.bulkPut([makeMessage('m1', 'c1'), makeMessage('m2', 'c2'), ...extraMessages]);
  await db.parkedItems.put(makeParked('p1', 'c1'));
  await db.favorites.put(makeFavorite('fav-own'));
  await db.fixedVersions.put(makeFixedVersion('fixed-own'));
  await db.settings.update(SETTINGS_ID, { editorFontSize: 22, cloudSyncEnabled: true });
  await wb.init();
}

async function signIn(centralUserId: string) {
  await wb.switchAccountDatabase(centralUserId);
  account.setState({
    accountStatus: 'authed',
    accountUser: { id: centralUserId, centralUserId, phone: '13900000000', email: '', nickname: '' },
  });
  await offer.checking();
}

async function signOut() {
  account.setState({ accountStatus: 'loading' });
  await wb.switchAccountDatabase(null);
  account.setState({ accountStatus: 'anonymous', accountUser: null });
}

const offered = () => offer.store.getState().offer;

describe('copying the signed-out library into an empty account', () => {
  it('merges everything in one write, keeps the account settings and never changes the signed-out library', async () => {
    await seedSignedOutLibrary();
    const signedOut = await snapshot(currentDatabase());
    const user = newUser();
    await signIn(user);
    expect(offered()).toEqual({ centralUserId: user, conversations: 3 });
    const accountDb = currentDatabase();
    const accountSettings = await accountDb.settings.toArray();

    const batches: ChangeBatch[] = [];
    const off = subscribeToChanges((batch) => batches.push(batch));
    try {
      await offer.accept();
    } finally {
      off();
    }

    expect(batches).toHaveLength(1);
    expect(new Set(batches[0].changes.map((c) => c.table))).toEqual(
      new Set(['conversations', 'messages', 'parkedItems', 'fixedVersions', 'favorites']),
    );
    const copied = await snapshot(accountDb);
    for (const table of ['conversations', 'messages', 'parkedItems', 'fixedVersions', 'favorites'] as const) {
      expect(copied[table], table).toEqual(signedOut[table]);
    }
    expect(copied.settings).toEqual(accountSettings);
    expect(copied.settings[0]).not.toMatchObject({ editorFontSize: 22 });
    // The workbench shows the copy at once.
    const shown = wb.getState().conversations.map((c) => c.id);
    expect(shown.sort()).toEqual(['c1', 'c2', 'c3']);
    expect(wb.getState().toasts.map((t) => [t.message, t.type])).toEqual([['已带入 3 个对话', 'success']]);
    expect(offered()).toBeNull();
    expect(libraryCopyAnswer(user)).toBe('accepted');

    await signOut();
    expect(await snapshot(currentDatabase())).toEqual(signedOut);
  });

  it('writes nothing when the import rules refuse a record, and lets the user answer again', async () => {
    // A message whose text is not text: the whole copy is refused before anything is written.
    await seedSignedOutLibrary([{ ...makeMessage('bad', 'c1'), content: 42 as unknown as string }]);
    const user = newUser();
    await signIn(user);
    const before = await snapshot(currentDatabase());
    await offer.accept();
    expect(await snapshot(currentDatabase())).toEqual(before);
    expect(offer.store.getState()).toMatchObject({ copying: false, error: LIBRARY_COPY_FAILED });
    expect(offered()?.centralUserId).toBe(user);
    expect(libraryCopyAnswer(user)).toBeNull();
  });
});

describe('when the question is asked', () => {
  it.each([
    ['the signed-out library holds no conversation', false, false],
    ['the account already holds a conversation', true, true],
  ])('not when %s', async (_case, seedSignedOut, accountHasOne) => {
    if (seedSignedOut) await seedSignedOutLibrary();
    const user = newUser();
    if (accountHasOne) {
      await wb.switchAccountDatabase(user);
      await wb.createConversation();
      await wb.switchAccountDatabase(null);
    }
    await signIn(user);
    expect(offered()).toBeNull();
  });

  it('a declined question stays answered for that account only; signing out withdraws an open one', async () => {
    await seedSignedOutLibrary();
    const first = newUser();
    await signIn(first);
    expect(offered()?.centralUserId).toBe(first);
    offer.decline();
    expect(offered()).toBeNull();
    expect(libraryCopyAnswer(first)).toBe('declined');

    await signOut();
    await signIn(first);
    expect(offered()).toBeNull();

    await signOut();
    const second = newUser();
    await signIn(second);
    expect(offered()).toEqual({ centralUserId: second, conversations: 3 });
    await signOut();
    expect(offered()).toBeNull();
    // Not answered: the next sign-in of that account asks again.
    expect(libraryCopyAnswer(second)).toBeNull();
    expect(wb.getState().conversations).toHaveLength(3);
  });
});
