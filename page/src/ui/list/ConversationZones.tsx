import {
  type CollisionDetection,
  closestCenter,
  DndContext,
  type DragEndEvent,
  DragOverlay,
  PointerSensor,
  rectIntersection,
  useDroppable,
  useSensor,
  useSensors,
} from '@dnd-kit/core';
import { SortableContext, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useActions } from '../../app';
import type { Conversation } from '../../store';
import { conversationColorValue } from '../../store';
import { DRAG_ACTIVATION_DISTANCE } from '../shared';
import { useWindowedList } from '../shared/useWindowedList';
import { ConversationRow } from './ConversationRow';
import { EMPTY_ABOVE_ID, EMPTY_BELOW_ID, FOCUS_LINE_ID, type Zones, zonesAfterDrop } from './zones';

/** The target whose centre lies nearest the dragged row's centre; failing that, the one it overlaps. */
export const nearestCentreCollision: CollisionDetection = (args) => {
  const nearest = closestCenter(args);
  return nearest.length > 0 ? nearest : rectIntersection(args);
};

export interface ConversationZonesProps {
  zones: Zones;
  activeId: string | null;
  onAfterSelect?: () => void;
  onRequestDelete: (conversation: Conversation) => void;
}

/** Planned heights (a row with the 1 px gap below it) until the real ones are measured. */
const ROW_HEIGHT = 35;
const FOCUS_LINE_HEIGHT = 13;
const EMPTY_AREA_HEIGHT = 32;
const estimateHeight = (id: string) =>
  id === FOCUS_LINE_ID
    ? FOCUS_LINE_HEIGHT
    : id === EMPTY_ABOVE_ID || id === EMPTY_BELOW_ID
      ? EMPTY_AREA_HEIGHT
      : ROW_HEIGHT;

/**
 * The rows above the focus line, the line, and the rows below, reordered by dragging a row.
 * Only the rows near the visible part of the list are mounted, so a library of thousands of
 * conversations costs no more to show than a screenful.
 */
export function ConversationZones({
  zones,
  activeId,
  onAfterSelect,
  onRequestDelete,
}: ConversationZonesProps) {
  const workbench = useActions();
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: DRAG_ACTIVATION_DISTANCE } }),
  );
  const above = useMemo(() => zones.above.map((c) => c.id), [zones.above]);
  const below = useMemo(() => zones.below.map((c) => c.id), [zones.below]);
  const byId = useMemo(() => new Map([...zones.above, ...zones.below].map((c) => [c.id, c])), [zones]);
  // What is drawn, top to bottom: an empty zone is drawn as its drop area.
  const drawn = useMemo(
    () => [
      ...(above.length === 0 ? [EMPTY_ABOVE_ID] : above),
      FOCUS_LINE_ID,
      ...(below.length === 0 ? [EMPTY_BELOW_ID] : below),
    ],
    [above, below],
  );

  // The row that follows the pointer; its place in the list shows where it would land.
  const [dragged, setDragged] = useState<Conversation | null>(null);
  const { listRef, start, end, spaceBefore, spaceAfter, registerItem, scrollIntoView } = useWindowedList({
    ids: drawn,
    estimateHeight,
    keepMounted: dragged?.id ?? null,
  });
  const mounted = drawn.slice(start, end);
  // Rows and the focus line sort; the drop areas are plain drop targets.
  const sortable = mounted.filter((id) => id !== EMPTY_ABOVE_ID && id !== EMPTY_BELOW_ID);

  // The active conversation is kept in view when it changes (a search hit, a new conversation)
  // and when the list appears.
  const reveal = useRef(scrollIntoView);
  reveal.current = scrollIntoView;
  useEffect(() => {
    if (activeId) reveal.current(activeId);
  }, [activeId]);

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    const next = zonesAfterDrop({ above, below }, String(active.id), over ? String(over.id) : null);
    if (next) void workbench.reorderConversations(next.above, next.below);
  };

  const item = (id: string) => {
    if (id === FOCUS_LINE_ID) return <FocusLine key={id} register={registerItem} />;
    if (id === EMPTY_ABOVE_ID || id === EMPTY_BELOW_ID)
      return <EmptyDropArea key={id} id={id} register={registerItem} />;
    const c = byId.get(id);
    return c ? (
      <ConversationRow
        key={id}
        conversation={c}
        active={id === activeId}
        register={registerItem}
        onAfterSelect={onAfterSelect}
        onRequestDelete={onRequestDelete}
      />
    ) : null;
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={nearestCentreCollision}
      onDragStart={({ active }) => setDragged(byId.get(String(active.id)) ?? null)}
      onDragCancel={() => setDragged(null)}
      onDragEnd={onDragEnd}
    >
      <SortableContext items={sortable} strategy={verticalListSortingStrategy}>
        <div
          ref={listRef}
          className="conv-zones"
          style={{ paddingTop: spaceBefore, paddingBottom: spaceAfter }}
        >
          {mounted.map(item)}
        </div>
      </SortableContext>
      {createPortal(
        <DragOverlay dropAnimation={null}>
          {dragged && (
            <div className="conv-row conv-row--lifted">
              <span className="conv-dot" style={{ background: conversationColorValue(dragged.color) }} />
              <span className="conv-title">{dragged.title}</span>
            </div>
          )}
        </DragOverlay>,
        document.body,
      )}
    </DndContext>
  );
}

type Register = (id: string, el: HTMLElement | null) => void;

/** The 1 px rule between the zones: a place to drop on, never dragged itself. */
function FocusLine({ register }: { register: Register }) {
  const { setNodeRef, transform, transition } = useSortable({
    id: FOCUS_LINE_ID,
    disabled: { draggable: true, droppable: false },
  });
  const ref = useCallback(
    (el: HTMLElement | null) => {
      setNodeRef(el);
      register(FOCUS_LINE_ID, el);
    },
    [register, setNodeRef],
  );
  return (
    <hr
      ref={ref}
      className="focus-line"
      style={{ transform: CSS.Translate.toString(transform), transition }}
    />
  );
}

function EmptyDropArea({ id, register }: { id: string; register: Register }) {
  const { setNodeRef, isOver } = useDroppable({ id });
  const ref = useCallback(
    (el: HTMLElement | null) => {
      setNodeRef(el);
      register(id, el);
    },
    [id, register, setNodeRef],
  );
  return (
    <div
      ref={ref}
      className={isOver ? 'zone-empty zone-empty--over' : 'zone-empty'}
      data-zone={id === EMPTY_ABOVE_ID ? 'above' : 'below'}
    />
  );
}
