// The text of a conversation's mirror file. Pure: the caller reads the records and hands them in.

/** What the mirror file shows of a conversation. Times are loose: a record may lack them. */
export interface MirrorConversation {
  id: string;
  title?: string;
  tags?: readonly string[];
  createdAt?: unknown;
  updatedAt?: unknown;
}

/** A sent message or a parked draft. */
export interface MirrorEntry {
  content?: string;
  order: number;
  createdAt?: unknown;
}

/** ISO 8601 in UTC with milliseconds; a value that is no usable time is written as it is. */
export function mirrorTime(value: unknown): string {
  if (typeof value === 'number') {
    try {
      return new Date(value).toISOString();
    } catch {
      // out of the range a date can hold
    }
  }
  return String(value);
}

function byOrder(entries: readonly MirrorEntry[]): MirrorEntry[] {
  return [...entries].sort((a, b) => a.order - b.order);
}

/**
 * The whole file: heading, a comment line with the conversation's facts, the sent messages
 * numbered in order, then the parked drafts if there are any. Ends with exactly one line feed.
 */
export function mirrorFileText(
  conversation: MirrorConversation,
  messages: readonly MirrorEntry[],
  parked: readonly MirrorEntry[],
  fixedContentName?: string,
): string {
  const facts = [
    `id: ${conversation.id}`,
    `创建: ${mirrorTime(conversation.createdAt)}`,
    `更新: ${mirrorTime(conversation.updatedAt)}`,
  ];
  const tags = conversation.tags;
  if (Array.isArray(tags) && tags.length > 0) facts.push(`标签: ${tags.join(', ')}`);
  if (fixedContentName) facts.push(`固定内容: ${fixedContentName}`);

  const lines = [`# ${conversation.title || '对话'}`, '', `<!-- ${facts.join(' · ')} -->`, ''];
  lines.push(`## 已发送消息（${messages.length}）`, '');
  if (messages.length === 0) lines.push('_（暂无已发送消息）_', '');
  for (const [i, message] of byOrder(messages).entries()) {
    lines.push(`### ${i + 1} · ${mirrorTime(message.createdAt)}`, '', message.content ?? '', '');
  }
  if (parked.length > 0) {
    lines.push(`## 挂起（${parked.length}）`, '');
    for (const item of byOrder(parked)) lines.push('---', '', item.content ?? '', '');
  }
  return lines.join('\n');
}
