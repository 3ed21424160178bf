import { type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useActions, useWorkbench } from '../../app';
import type { Message } from '../../store';
import { ConfirmDialog } from '../shared';
import { MessageCard } from './MessageCard';
import { type WindowedListHandle, WindowedSortableList } from './WindowedSortableList';
import './messages.css';

const lineCounts = new WeakMap<Message, number>();

/**
 * Planned height of a card not laid out yet: chrome plus its lines, at most two while folded.
 * Only a plan (the real height replaces it once the card is shown), so it stays cheap: it runs
 * for every message when a conversation opens.
 */
function estimateCardHeight(message: Message | undefined, expanded: boolean): number {
  if (!message) return 100;
  // Messages are replaced, never changed in place, so the count can stay with the record.
  let lines = lineCounts.get(message);
  if (lines === undefined) {
    const text = message.content;
    lines = 1;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lines++;
    lineCounts.set(message, lines);
  }
  return 72 + Math.min(expanded ? lines : Math.min(lines, 2), 60) * 25;
}

/** The sent messages of the active conversation as cards, oldest first. */
export function MessageArea() {
  const workbench = useActions();
  const activeId = useWorkbench((s) => s.activeId);
  const messages = useWorkbench((s) => s.messages);
  const highlightMessageId = useWorkbench((s) => s.highlightMessageId);
  const highlightQuery = useWorkbench((s) => s.highlightQuery);
  const pendingScroll = useWorkbench((s) => s.pendingScroll);

  // Folded by default; a switch of conversation (even back and forth) folds every card again.
  const [expandedIds, setExpandedIds] = useState<ReadonlySet<string>>(() => new Set());
  const [expandedFor, setExpandedFor] = useState(activeId);
  if (expandedFor !== activeId) {
    setExpandedFor(activeId);
    setExpandedIds(new Set());
  }
  const [deleteId, setDeleteId] = useState<string | null>(null);
  const [flashId, setFlashId] = useState<string | null>(null);
  const list = useRef<WindowedListHandle>(null);

  const byId = useMemo(() => new Map(messages.map((m) => [m.id, m])), [messages]);
  // A dropped card stays where it was dropped while the new order is stored; the stored list,
  // once it arrives (or the store gives up), is the truth again.
  const [dropped, setDropped] = useState<{ base: Message[]; ids: string[] } | null>(null);
  const storedIds = useMemo(() => messages.map((m) => m.id), [messages]);
  const ids = dropped && dropped.base === messages ? dropped.ids : storedIds;
  const reorder = useCallback(
    (order: string[]) => {
      setDropped({ base: messages, ids: order });
      void workbench.reorderMessages(order).finally(() => setDropped(null));
    },
    [messages, workbench],
  );

  const toggle = useCallback(
    (id: string) =>
      setExpandedIds((prev) => {
        const next = new Set(prev);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }),
    [],
  );

  // The flash belongs to the moment a card becomes the search hit, not to showing the area again.
  const seenHighlight = useRef(highlightMessageId);
  useEffect(() => {
    if (seenHighlight.current === highlightMessageId) return;
    seenHighlight.current = highlightMessageId;
    setFlashId(highlightMessageId);
  }, [highlightMessageId]);

  // A search hit in this conversation: centre its card one frame after the landing at the bottom.
  const scrollTarget = pendingScroll && 'messageId' in pendingScroll ? pendingScroll.messageId : null;
  useEffect(() => {
    if (scrollTarget === null) return;
    const frame = requestAnimationFrame(() => {
      list.current?.scrollToCenter(scrollTarget);
      workbench.consumePendingScroll();
    });
    return () => cancelAnimationFrame(frame);
  }, [scrollTarget, workbench]);

  const estimateHeight = useCallback(
    (id: string) => estimateCardHeight(byId.get(id), expandedIds.has(id)),
    [byId, expandedIds],
  );

  const renderItem = useCallback(
    (id: string, grip: ReactNode) => {
      const message = byId.get(id);
      if (!message) return null;
      return (
        <MessageCard
          message={message}
          grip={grip}
          expanded={expandedIds.has(id)}
          highlighted={id === highlightMessageId}
          highlightQuery={highlightQuery}
          flashing={id === flashId}
          onToggle={toggle}
          onAskDelete={setDeleteId}
          onFlashEnd={() => setFlashId(null)}
        />
      );
    },
    [byId, expandedIds, highlightMessageId, highlightQuery, flashId, toggle],
  );

  if (activeId === null) return <p className="msg-empty">选择或新建一个对话开始</p>;

  return (
    <>
      {messages.length === 0 ? (
        <p className="msg-empty">还没有已发送内容。在下方编辑并发送，将合并复制到剪贴板。</p>
      ) : (
        <WindowedSortableList
          ref={list}
          ids={ids}
          onReorder={reorder}
          renderItem={renderItem}
          estimateHeight={estimateHeight}
          bottomKey={`${activeId}:${messages.length}`}
          className="message-list msg-list"
          itemClassName="msg-item"
        />
      )}
      <ConfirmDialog
        open={deleteId !== null}
        title="删除消息"
        message="确定删除这条已发送内容？不可恢复。"
        confirmLabel="删除"
        onConfirm={() => {
          const id = deleteId;
          setDeleteId(null);
          if (id !== null) void workbench.deleteMessage(id);
        }}
        onCancel={() => setDeleteId(null)}
      />
    </>
  );
}
