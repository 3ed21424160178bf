import type { FixedVersionEdit } from '../../app';
import type { FixedVersion } from '../../store';

/** Longest first line a card shows before cutting it, in characters (not UTF-16 units). */
export const CARD_TITLE_MAX_CHARS = 140;
export const EMPTY_CARD_TITLE = '（空）';

/**
 * What a parked or favourite card shows as its title: the title itself when
 * there is one, else the first non-blank line of the body (cut at 140
 * characters), else "（空）".
 */
export function cardTitle(title: string, content: string): string {
  const own = title.trim();
  if (own !== '') return own;
  const line = content.split(/\r\n|\r|\n/).find((l) => l.trim() !== '');
  if (line === undefined) return EMPTY_CARD_TITLE;
  // Count code points so a cut never splits a surrogate pair.
  const chars = Array.from(line.trim());
  return chars.length > CARD_TITLE_MAX_CHARS
    ? `${chars.slice(0, CARD_TITLE_MAX_CHARS).join('')}…`
    : chars.join('');
}

/** The card is drawn in the quiet style when its title comes from the body (or is missing). */
export function hasOwnTitle(title: string): boolean {
  return title.trim() !== '';
}

/** The one-paragraph preview under a fixed content card; empty for a blank content. */
export function fixedPreview(content: string): string {
  return content.replace(/\s+/g, ' ').trim();
}

/**
 * The change a fixed content editor stores: the trimmed name only when it is
 * not empty and differs from the stored one, the body only when it differs.
 * Null when there is nothing to store.
 */
export function fixedVersionPatch(
  stored: FixedVersion,
  nameField: string,
  contentField: string,
  templateField: boolean = stored.template === true,
): FixedVersionEdit | null {
  const patch: FixedVersionEdit = {};
  const name = nameField.trim();
  if (name !== '' && name !== stored.name) patch.name = name;
  if (contentField !== stored.content) patch.content = contentField;
  if (templateField !== (stored.template === true)) patch.template = templateField;
  return Object.keys(patch).length === 0 ? null : patch;
}

export function favoriteDeleteMessage(title: string): string {
  return `确定从收藏夹删除「${title.trim() || '这条收藏'}」？不可恢复。`;
}

export function fixedDeleteMessage(name: string): string {
  return `确认删除固定内容「${name}」？引用它的对话将回退为「无」。`;
}
