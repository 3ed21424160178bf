import { afterEach, beforeEach, describe, expect, it, type Mock, type MockInstance, vi } from 'vitest';
import { createConversationMirror, MIRROR_DELAY_MS, type MirrorSnapshot } from './conversationMirror';

const snapshot = (id: string, title = `T-${id}`): MirrorSnapshot => ({
  conversation: { id, title, tags: [], createdAt: 0, updatedAt: 0 },
  messages: [],
  parked: [],
});

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;
let invoke: Mock<Invoke>;
let errors: MockInstance<typeof console.error>;

beforeEach(() => {
  vi.useFakeTimers();
  invoke = vi.fn<Invoke>().mockResolvedValue(null);
  window.kestoHost = { invoke };
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.kestoHost;
});

const commands = () => invoke.mock.calls.map(([command, args]) => [command, args.id]);

describe('conversation mirror', () => {
  it('turns three quick requests into one write 400 ms after the last, per conversation', async () => {
    const source = vi.fn(async (id: string) => snapshot(id));
    const mirror = createConversationMirror(source);
    mirror.scheduleMirrorWrite('a');
    await vi.advanceTimersByTimeAsync(300);
    mirror.scheduleMirrorWrite('a');
    mirror.scheduleMirrorWrite('b');
    await vi.advanceTimersByTimeAsync(300);
    mirror.scheduleMirrorWrite('a');
    await vi.advanceTimersByTimeAsync(MIRROR_DELAY_MS - 1);
    expect(commands()).toEqual([['write_conversation_md', 'b']]);
    await vi.advanceTimersByTimeAsync(1);
    expect(commands()).toEqual([
      ['write_conversation_md', 'b'],
      ['write_conversation_md', 'a'],
    ]);
    expect(source.mock.calls).toEqual([['b'], ['a']]);
    expect(invoke.mock.calls[1][1]).toEqual({
      id: 'a',
      title: 'T-a',
      content: expect.stringMatching(/^# T-a\n/),
    });
  });

  it('a deletion cancels the pending write and removes the file at once', async () => {
    const source = vi.fn(async (id: string) => snapshot(id));
    const mirror = createConversationMirror(source);
    mirror.scheduleMirrorWrite('a');
    await vi.advanceTimersByTimeAsync(200);
    mirror.deleteMirrorFile('a');
    expect(commands()).toEqual([['delete_conversation_md', 'a']]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(commands()).toEqual([['delete_conversation_md', 'a']]);
    expect(source).not.toHaveBeenCalled();
  });

  it('writes nothing for a conversation the current database no longer holds', async () => {
    const mirror = createConversationMirror(async () => undefined);
    mirror.scheduleMirrorWrite('gone');
    await vi.advanceTimersByTimeAsync(MIRROR_DELAY_MS);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('does nothing in the web runtime or for an empty id', async () => {
    const source = vi.fn(async (id: string) => snapshot(id));
    const mirror = createConversationMirror(source);
    mirror.scheduleMirrorWrite('');
    mirror.deleteMirrorFile('');
    delete window.kestoHost;
    mirror.scheduleMirrorWrite('a');
    mirror.deleteMirrorFile('a');
    await vi.advanceTimersByTimeAsync(MIRROR_DELAY_MS * 2);
    expect(source).not.toHaveBeenCalled();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('logs failures with the mirror prefix and carries on', async () => {
    let failRead = true;
    const mirror = createConversationMirror(async (id) => {
      if (failRead) throw new Error('read broke');
      return snapshot(id);
    });
    mirror.scheduleMirrorWrite('a');
    await vi.advanceTimersByTimeAsync(MIRROR_DELAY_MS);
    failRead = false;
    invoke.mockRejectedValue('id_required');
    mirror.scheduleMirrorWrite('a');
    await vi.advanceTimersByTimeAsync(MIRROR_DELAY_MS);
    mirror.deleteMirrorFile('a');
    await vi.advanceTimersByTimeAsync(0);
    expect(errors.mock.calls.map(([prefix, error]) => [prefix, (error as Error).message])).toEqual([
      ['[mdMirror] write failed:', 'read broke'],
      ['[mdMirror] write failed:', 'id_required'],
      ['[mdMirror] delete failed:', 'id_required'],
    ]);
  });

  it('flushing writes every pending conversation now and leaves no timer behind', async () => {
    const mirror = createConversationMirror(async (id) => snapshot(id));
    mirror.scheduleMirrorWrite('a');
    mirror.scheduleMirrorWrite('b');
    await mirror.flushMirrorWrites();
    expect(commands()).toEqual([
      ['write_conversation_md', 'a'],
      ['write_conversation_md', 'b'],
    ]);
    await vi.advanceTimersByTimeAsync(MIRROR_DELAY_MS * 2);
    expect(invoke).toHaveBeenCalledTimes(2);
  });
});
