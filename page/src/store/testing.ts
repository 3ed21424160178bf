import { currentDatabase, type KestoDatabase, switchDatabase } from './database';
import type { Conversation, Favorite, FixedVersion, Message, ParkedItem } from './records';

let counter = 0;

/** Switches to a database no other test has used and returns its handle. */
export async function freshCurrentDatabase(): Promise<KestoDatabase> {
  counter += 1;
  await switchDatabase(`test-${Date.now().toString(36)}-${counter}`);
  return currentDatabase();
}

// Records for tests: every field a fresh record has, the id as its title, times at 1.

export function makeConversation(id: string, extra: Partial<Conversation> = {}): Conversation {
  return {
    id,
    title: id,
    color: '',
    tags: [],
    pinned: false,
    aboveLine: true,
    draft: '',
    order: 1000,
    selectedFixedVersionId: null,
    createdAt: 1,
    updatedAt: 1,
    ...extra,
  };
}

export function makeMessage(id: string, conversationId: string, extra: Partial<Message> = {}): Message {
  return {
    id,
    conversationId,
    content: id,
    starred: false,
    order: 1000,
    createdAt: 1,
    updatedAt: 1,
    ...extra,
  };
}

export function makeParked(id: string, conversationId: string, extra: Partial<ParkedItem> = {}): ParkedItem {
  return {
    id,
    conversationId,
    content: id,
    title: '',
    pinned: false,
    order: 1000,
    createdAt: 1,
    updatedAt: 1,
    ...extra,
  };
}

export function makeFavorite(id: string, extra: Partial<Favorite> = {}): Favorite {
  return { id, title: id, content: id, order: 1000, updatedAt: 1, ...extra };
}

export function makeFixedVersion(id: string, extra: Partial<FixedVersion> = {}): FixedVersion {
  return { id, name: id, content: id, order: 1000, updatedAt: 1, ...extra };
}
