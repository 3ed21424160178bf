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
import { useState } from 'react';
import { createPortal } from 'react-dom';
import { useActions } from '../../app';
import type { Conversation } from '../../store';
import { conversationColorValue } from '../../store';
import { DRAG_ACTIVATION_DISTANCE } from '../shared';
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

/** The rows above the focus line, the line, and the rows below, reordered by dragging a row. */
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
  const above = zones.above.map((c) => c.id);
  const below = zones.below.map((c) => c.id);
  const sequence = [...above, FOCUS_LINE_ID, ...below];

  // The row that follows the pointer; its place in the list shows where it would land.
  const [dragged, setDragged] = useState<Conversation | null>(null);

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    const next = zonesAfterDrop({ above, below }, String(active.id), over ? String(over.id) : null);
    if (next) void workbench.reorderConversations(next.above, next.below);
  };

  const row = (c: Conversation) => (
    <ConversationRow
      key={c.id}
      conversation={c}
      active={c.id === activeId}
      onAfterSelect={onAfterSelect}
      onRequestDelete={onRequestDelete}
    />
  );

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={nearestCentreCollision}
      onDragStart={({ active }) =>
        setDragged([...zones.above, ...zones.below].find((c) => c.id === active.id) ?? null)
      }
      onDragCancel={() => setDragged(null)}
      onDragEnd={onDragEnd}
    >
      <SortableContext items={sequence} strategy={verticalListSortingStrategy}>
        <div className="conv-zones">
          {above.length === 0 ? <EmptyDropArea id={EMPTY_ABOVE_ID} /> : zones.above.map(row)}
          <FocusLine />
          {below.length === 0 ? <EmptyDropArea id={EMPTY_BELOW_ID} /> : zones.below.map(row)}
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

/** The 1 px rule between the zones: a place to drop on, never dragged itself. */
function FocusLine() {
  const { setNodeRef, transform, transition } = useSortable({
    id: FOCUS_LINE_ID,
    disabled: { draggable: true, droppable: false },
  });
  return (
    <hr
      ref={setNodeRef}
      className="focus-line"
      style={{ transform: CSS.Translate.toString(transform), transition }}
    />
  );
}

function EmptyDropArea({ id }: { id: string }) {
  const { setNodeRef, isOver } = useDroppable({ id });
  return (
    <div
      ref={setNodeRef}
      className={isOver ? 'zone-empty zone-empty--over' : 'zone-empty'}
      data-zone={id === EMPTY_ABOVE_ID ? 'above' : 'below'}
    />
  );
}
