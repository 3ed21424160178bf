import type { AccountUser } from '../../account/accountClient';

/** What the account area calls the user: nickname, else phone, else email, else "用户". */
export function accountLabel(user: Pick<AccountUser, 'nickname' | 'phone' | 'email'>): string {
  for (const value of [user.nickname, user.phone, user.email]) {
    const text = typeof value === 'string' ? value.trim() : '';
    if (text !== '') return text;
  }
  return '用户';
}

/** The avatar letter: the label's first character in upper case, or "·" for an empty label. */
export function avatarText(label: string): string {
  const [first] = label;
  return first === undefined ? '·' : first.toUpperCase();
}
