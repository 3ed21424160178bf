import type { MirrorSnapshot } from '../host/mirror';
import { readConversationContents } from '../store';

/** What a conversation's mirror file is built from, read from the current database. */
export async function readMirrorSnapshot(conversationId: string): Promise<MirrorSnapshot | undefined> {
  const contents = await readConversationContents(conversationId);
  if (!contents) return undefined;
  const { conversation, messages, parked, fixedVersion } = contents;
  return { conversation, messages, parked, fixedContentName: fixedVersion?.name };
}
