import Dexie from 'dexie';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
import { startTestService, type TestService } from '../../../../server/testing.mjs';
import { currentDatabase, databaseNameFor } from '../../store';
import { makeConversation, makeMessage } from '../../store/testing';
import type { WorkbenchStore } from '../../workbench';
import { freshWorkbench } from '../../workbench/testSupport';
import { type AccountFeature, createAccountFeature } from '../accountFeature';
import { setAccountBaseUrl } from '../baseUrl';
import { resetAccountTokenStoreForTests } from '../tokenStore';
import { LIBRARY_COPY_ANSWERS_KEY } from './answers';
import { createLibraryCopyOffer, type LibraryCopyOffer } from './offer';

let service: TestService;
let wb: WorkbenchStore;
let account: AccountFeature;
let offer: LibraryCopyOffer;

beforeAll(async () => {
  service = await startTestService();
  setAccountBaseUrl(service.url);
});

afterAll(async () => {
  setAccountBaseUrl(null);
  await service.close();
});

beforeEach(async () => {
  wb = await freshWorkbench();
  resetAccountTokenStoreForTests();
  account = createAccountFeature(wb);
  offer = createLibraryCopyOffer(wb, account.store);
  await wb.init();
  account.installSyncObserver();
  await account.initAccount();
});

afterEach(() => offer.dispose());

async function signIn(phone: string) {
  await account.accountSendSms(phone);
  await account.accountLoginSms(phone, (await service.codeFor(phone)) as string);
  await offer.checking();
}

/** An account library this device used before with sync on, and has since emptied. */
async function emptyLibraryWithSyncOn(centralUserId: string) {
  await Dexie.delete(databaseNameFor(centralUserId));
  await wb.switchAccountDatabase(centralUserId);
  await wb.updateSettings({ cloudSyncEnabled: true });
  await wb.switchAccountDatabase(null);
}

it('with sync on, the pull at sign-in decides first, and an accepted copy reaches the cloud like any change', async () => {
  const db = currentDatabase();
  await db.conversations.bulkPut([makeConversation('s1'), makeConversation('s2'), makeConversation('s3')]);
  await db.messages.put(makeMessage('sm1', 's1', { content: '同步的提示' }));
  await wb.init();
  const phone = '13700005203';
  const { token, user } = await service.signIn(phone);
  await emptyLibraryWithSyncOn(user.centralUserId);

  await signIn(phone);
  expect(offer.store.getState().offer).toEqual({ centralUserId: user.centralUserId, conversations: 3 });
  await offer.accept();
  const cloudConversations = async () => {
    const answer = await service.call('GET', '/account/sync/pull?since=0', { token });
    return ((answer.body.data.data.conversations ?? []) as { id: string }[]).map((c) => c.id).sort();
  };
  await expect.poll(cloudConversations, { timeout: 15_000, interval: 250 }).toEqual(['s1', 's2', 's3']);

  // Another device of the same account: its own empty library fills from the cloud, so no question.
  await account.accountLogout();
  localStorage.removeItem(LIBRARY_COPY_ANSWERS_KEY);
  await emptyLibraryWithSyncOn(user.centralUserId);
  await signIn(phone);
  expect(
    wb
      .getState()
      .conversations.map((c) => c.id)
      .sort(),
  ).toEqual(['s1', 's2', 's3']);
  expect(offer.store.getState().offer).toBeNull();
});
