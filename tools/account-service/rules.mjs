// Input rules the service shares with the page's account client.

/** Mainland China mobile numbers: 11 digits, "1", then 3 to 9, then nine digits. */
export const PHONE_RULE = /^1[3-9]\d{9}$/;
export const CODE_RULE = /^\d{6}$/;

// Code points up to U+001F, U+007F to U+009F, and the line and paragraph separators.
// biome-ignore lint/suspicious/noControlCharactersInRegex: finding control characters is the point
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/u;

/** The display-name rule: answers the trimmed name, or the message of the rule it breaks. */
export function checkDisplayName(value) {
  if (typeof value !== 'string') return { error: '用户名不能为空' };
  if (CONTROL_CHARACTER.test(value)) return { error: '用户名不能包含控制字符' };
  const trimmed = value.trim();
  if (trimmed === '') return { error: '用户名不能为空' };
  if ([...trimmed].length > 32) return { error: '用户名长度不能超过 32 个字符' };
  return { name: trimmed };
}
