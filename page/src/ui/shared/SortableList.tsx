import {
  type CollisionDetection,
  closestCorners,
  DndContext,
  type DragEndEvent,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useSensor,
  useSensors,
} from '@dnd-kit/core';
import {
  arrayMove,
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { GripVertical } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import '../theme';
import './shared.css';

/** Pointer travel before a press on a grip becomes a drag. */
export const DRAG_ACTIVATION_DISTANCE = 5;

/**
 * The drop target: the item under the pointer; failing that, the other item
 * that overlaps the dragged one most; failing that, the other item whose
 * corners lie nearest. The dragged item counts only while the pointer is over
 * its own place, so a drag released where it started changes nothing.
 */
export const dropTargetCollision: CollisionDetection = (args) => {
  const underPointer = pointerWithin(args);
  if (underPointer.length > 0) return underPointer;
  const others = args.droppableContainers.filter((c) => c.id !== args.active.id);
  const overlapping = rectIntersection({ ...args, droppableContainers: others });
  if (overlapping.length > 0) return overlapping;
  return closestCorners({ ...args, droppableContainers: others });
};

/** The order after dropping `activeId` on `overId`, or null when nothing changes. */
export function reorderIds(ids: readonly string[], activeId: string, overId: string | null): string[] | null {
  if (overId === null || overId === activeId) return null;
  const from = ids.indexOf(activeId);
  const to = ids.indexOf(overId);
  if (from < 0 || to < 0) return null;
  return arrayMove([...ids], from, to);
}

export interface SortableListProps {
  /** Item ids in display order. */
  ids: readonly string[];
  /** Called with the whole new id order after a successful drop. */
  onReorder: (ids: string[]) => void;
  /** Renders one item; place `grip` where the drag handle belongs. */
  renderItem: (id: string, grip: ReactNode, state: { dragging: boolean }) => ReactNode;
  className?: string;
  itemClassName?: string;
}

/** A vertical list reordered by dragging each item's grip. */
export function SortableList({ ids, onReorder, renderItem, className, itemClassName }: SortableListProps) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: DRAG_ACTIVATION_DISTANCE } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    const next = reorderIds(ids, String(active.id), over ? String(over.id) : null);
    if (next) onReorder(next);
  };
  return (
    <DndContext sensors={sensors} collisionDetection={dropTargetCollision} onDragEnd={onDragEnd}>
      <SortableContext items={ids as string[]} strategy={verticalListSortingStrategy}>
        <div className={className ? `k-sortable ${className}` : 'k-sortable'}>
          {ids.map((id) => (
            <SortableItem key={id} id={id} className={itemClassName} renderItem={renderItem} />
          ))}
        </div>
      </SortableContext>
    </DndContext>
  );
}

/** The drag handle of a sortable item: the only place a drag can start. */
export function SortGrip({
  sortable,
}: {
  sortable: Pick<ReturnType<typeof useSortable>, 'attributes' | 'listeners' | 'setActivatorNodeRef'>;
}) {
  return (
    <button
      type="button"
      ref={sortable.setActivatorNodeRef}
      className="k-sortable-grip"
      {...sortable.attributes}
      {...sortable.listeners}
      aria-label="拖拽排序"
      title="拖拽排序"
    >
      <GripVertical size={14} aria-hidden="true" />
    </button>
  );
}

function SortableItem({
  id,
  className,
  renderItem,
}: {
  id: string;
  className?: string;
  renderItem: SortableListProps['renderItem'];
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
    useSortable({ id });
  const style: CSSProperties = {
    transform: CSS.Translate.toString(transform),
    transition,
    position: 'relative',
    zIndex: isDragging ? 1 : undefined,
  };
  const grip = <SortGrip sortable={{ attributes, listeners, setActivatorNodeRef }} />;
  const classes = ['k-sortable-item'];
  if (isDragging) classes.push('k-sortable-item--dragging');
  if (className) classes.push(className);
  return (
    <div ref={setNodeRef} style={style} className={classes.join(' ')}>
      {renderItem(id, grip, { dragging: isDragging })}
    </div>
  );
}
