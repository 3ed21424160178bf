/** Mainland China mobile numbers: 11 digits, "1", then 3 to 9, then nine digits. */
export function isValidPhone(phone: string): boolean {
  return /^1[3-9]\d{9}$/.test(phone);
}

export function isValidSmsCode(code: string): boolean {
  return /^\d{6}$/.test(code);
}

export const DISPLAY_NAME_EMPTY = '用户名不能为空';
export const DISPLAY_NAME_CONTROL = '用户名不能包含控制字符';
export const DISPLAY_NAME_TOO_LONG = '用户名长度不能超过 32 个字符';
export const DISPLAY_NAME_RULE_MESSAGES: readonly string[] = [
  DISPLAY_NAME_EMPTY,
  DISPLAY_NAME_CONTROL,
  DISPLAY_NAME_TOO_LONG,
];

// Code points up to U+001F, U+007F to U+009F, and the line and paragraph separators.
// biome-ignore lint/suspicious/noControlCharactersInRegex: finding control characters is the point
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/u;

/** The display-name rule: the trimmed name, or an Error with the message of the rule it breaks. */
export function validateDisplayName(value: unknown): string {
  if (typeof value !== 'string') throw new Error(DISPLAY_NAME_EMPTY);
  if (CONTROL_CHARACTER.test(value)) throw new Error(DISPLAY_NAME_CONTROL);
  const trimmed = value.trim();
  if (trimmed === '') throw new Error(DISPLAY_NAME_EMPTY);
  if ([...trimmed].length > 32) throw new Error(DISPLAY_NAME_TOO_LONG);
  return trimmed;
}
