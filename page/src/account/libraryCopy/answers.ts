/**
 * Which accounts this device already asked about copying its library. Kept in the device's
 * localStorage, not in the account's settings: the question is about this device's library, and
 * another device has a library of its own to ask about.
 */
export const LIBRARY_COPY_ANSWERS_KEY = 'kesto.libraryCopyAnswers';

export type LibraryCopyAnswer = 'accepted' | 'declined';

function readAnswers(): Record<string, LibraryCopyAnswer> {
  try {
    const parsed: unknown = JSON.parse(globalThis.localStorage?.getItem(LIBRARY_COPY_ANSWERS_KEY) ?? '{}');
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as Record<string, LibraryCopyAnswer>)
      : {};
  } catch {
    return {};
  }
}

export function libraryCopyAnswer(centralUserId: string): LibraryCopyAnswer | null {
  const answer = readAnswers()[centralUserId];
  return answer === 'accepted' || answer === 'declined' ? answer : null;
}

export function rememberLibraryCopyAnswer(centralUserId: string, answer: LibraryCopyAnswer): void {
  try {
    globalThis.localStorage?.setItem(
      LIBRARY_COPY_ANSWERS_KEY,
      JSON.stringify({ ...readAnswers(), [centralUserId]: answer }),
    );
  } catch {
    // Storage refused: the question may come once more at a later sign-in, which loses nothing.
  }
}
