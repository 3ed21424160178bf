// Sign-in on the real desktop host against the local account service: the token lives in the
// Secret Service (gnome-keyring in the test session) and never in localStorage. Started by
// e2e/desktop/run.sh; the test build's account base URL is http://127.0.0.1:$KESTO_TEST_ACCOUNT_PORT.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startTestService } from '../../server/testing.mjs';
import { FORM_HELPERS, freePort, signInThroughDialog } from './pageHelpers.mjs';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
const accountPort = Number(process.env.KESTO_TEST_ACCOUNT_PORT);

// Page helpers run inside the web view: React inputs need the native value setter and an input event.
const PAGE_HELPERS = FORM_HELPERS;

describe('account on the desktop', () => {
  let driver;
  let session;
  let service;

  before(async () => {
    service = await startTestService({ port: accountPort });
    driver = await startDriver(await freePort());
    session = await Session.create(driver, binary);
    await session.execute('localStorage.clear(); location.reload();');
    // The account area sits in the conversation list, which shows once a conversation exists.
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")');
    await session.execute(
      `const create = document.querySelector('.empty-state-create'); if (create) create.click();`,
    );
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '登录'); })()`);
  });

  after(async () => {
    await session?.close();
    driver?.stop();
    await service?.close();
  });

  const vaultToken = async () => {
    const answer = await session.invoke('account_token_read', {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    return answer.value;
  };
  const storedToken = () => session.execute("return localStorage.getItem('kesto.accountToken');");
  const signedInAs = (phone) =>
    `(() => { ${PAGE_HELPERS} return byName('button', '打开用户资料')?.textContent.includes('${phone}'); })()`;
  /** An account's own library starts empty: the list (with the account area) shows once it has a conversation. */
  const showList = async () => {
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")');
    await session.execute(
      `const create = document.querySelector('.empty-state-create'); if (create) create.click();`,
    );
    await session.waitFor('document.querySelector(".conv-item")');
  };

  test('signing in through the login dialog puts the token in the vault only', async () => {
    const phone = '13712345678';
    const code = await signInThroughDialog(session, service, phone);
    assert.match(code, /^\d{6}$/);
    await session.waitFor('!document.querySelector(\'[role="dialog"]\')');
    await showList();
    await session.waitFor(signedInAs(phone));

    const token = await vaultToken();
    assert.ok(token, 'the vault holds the session token');
    assert.equal(await storedToken(), null);
    assert.equal((await service.call('GET', '/account/me', { token })).status, 200);

    // The next start reads the vault and confirms the session without asking again.
    await session.execute('location.reload();');
    await showList();
    await session.waitFor(signedInAs(phone));
    assert.equal(await storedToken(), null);

    await session.execute(`${PAGE_HELPERS} press('打开用户资料');`);
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '退出当前登录'); })()`);
    await session.execute(`${PAGE_HELPERS} press('退出当前登录');`);
    await showList();
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '登录'); })()`);
    assert.equal(await vaultToken(), null);
    assert.equal((await service.call('GET', '/account/me', { token })).status, 401);
  });

  test('a token left in localStorage by an older build moves into the vault', async () => {
    const phone = '13787654321';
    const { token, user } = await service.signIn(phone);
    await session.execute(`localStorage.setItem('kesto.accountToken', '${token}'); location.reload();`);
    // The anonymous library shows first; the confirmed session then opens the account's own.
    await session.waitFor(`localStorage.getItem('kesto.activeDbUser') === '${user.centralUserId}'`);
    await showList();
    await session.waitFor(signedInAs(phone));
    assert.equal(await vaultToken(), token);
    assert.equal(await storedToken(), null);
  });
});
