import {
  DndContext,
  type DragEndEvent,
  DragOverlay,
  type DragStartEvent,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
} from '@dnd-kit/core';
import {
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { GripVertical } from 'lucide-react';
import {
  type CSSProperties,
  memo,
  type ReactNode,
  type Ref,
  useCallback,
  useImperativeHandle,
  useMemo,
  useState,
} from 'react';
import { DRAG_ACTIVATION_DISTANCE, dropTargetCollision, reorderIds, SortGrip } from '../shared';
import { useWindowedList } from '../shared/useWindowedList';

export interface WindowedListHandle {
  /** Scrolls the item to the vertical centre of the scroll container; false when the id is unknown. */
  scrollToCenter(id: string): boolean;
}

export interface WindowedSortableListProps {
  ids: readonly string[];
  onReorder: (ids: string[]) => void;
  /** Renders one item; `grip` is the drag handle. */
  renderItem: (id: string, grip: ReactNode, state: { dragging: boolean }) => ReactNode;
  /** Height to assume for an item that has not been laid out yet. */
  estimateHeight: (id: string) => number;
  /** A change means the container is about to land at the bottom: render the last items first. */
  bottomKey: string;
  className?: string;
  itemClassName?: string;
  ref?: Ref<WindowedListHandle>;
}

/**
 * A vertical sortable list that mounts only the items near the visible part of its scroll
 * container, with spacers standing in for the rest. Drag rules are the shared sortable list's;
 * the dragged item follows the pointer as an overlay, so it survives being scrolled out of the
 * mounted window.
 */
export function WindowedSortableList({
  ids,
  onReorder,
  renderItem,
  estimateHeight,
  bottomKey,
  className,
  itemClassName,
  ref,
}: WindowedSortableListProps) {
  const [dragId, setDragId] = useState<string | null>(null);
  const { listRef, start, end, spaceBefore, spaceAfter, registerItem, scrollToCenter } = useWindowedList({
    ids,
    estimateHeight,
    bottomKey,
    keepMounted: dragId,
  });
  // Only the mounted run takes part in sorting: the drag library's per-item work grows with the
  // number of items it is given. The new order is worked out on the whole list at the drop.
  const mountedIds = useMemo(() => ids.slice(start, end), [ids, start, end]);

  useImperativeHandle(ref, () => ({ scrollToCenter }), [scrollToCenter]);

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: DRAG_ACTIVATION_DISTANCE } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragStart = ({ active }: DragStartEvent) => setDragId(String(active.id));
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragId(null);
    const next = reorderIds(ids, String(active.id), over ? String(over.id) : null);
    if (next) onReorder(next);
  };

  const overlayGrip = (
    <span className="k-sortable-grip msg-overlay-grip" aria-hidden="true">
      <GripVertical size={14} />
    </span>
  );

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={dropTargetCollision}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={() => setDragId(null)}
    >
      <SortableContext items={mountedIds} strategy={verticalListSortingStrategy}>
        <div ref={listRef} className={className ? `k-sortable ${className}` : 'k-sortable'}>
          <div style={{ height: spaceBefore }} aria-hidden="true" />
          {mountedIds.map((id) => (
            <WindowedItem
              key={id}
              id={id}
              className={itemClassName}
              renderItem={renderItem}
              register={registerItem}
            />
          ))}
          <div style={{ height: spaceAfter }} aria-hidden="true" />
        </div>
      </SortableContext>
      <DragOverlay>
        {dragId ? (
          <div
            className={['k-sortable-item', 'k-sortable-item--overlay', itemClassName]
              .filter(Boolean)
              .join(' ')}
          >
            {renderItem(dragId, overlayGrip, { dragging: true })}
          </div>
        ) : null}
      </DragOverlay>
    </DndContext>
  );
}

/** Kept apart so the list's own re-plans (scrolling, measuring) do not render the items again. */
const WindowedItem = memo(function WindowedItem({
  id,
  className,
  renderItem,
  register,
}: {
  id: string;
  className?: string;
  renderItem: WindowedSortableListProps['renderItem'];
  register: (id: string, el: HTMLElement | null) => void;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
    useSortable({ id });
  const setRef = useCallback(
    (el: HTMLDivElement | null) => {
      setNodeRef(el);
      register(id, el);
    },
    [id, register, setNodeRef],
  );
  const style: CSSProperties = {
    transform: CSS.Translate.toString(transform),
    transition,
    position: 'relative',
  };
  const grip = <SortGrip sortable={{ attributes, listeners, setActivatorNodeRef }} />;
  const classes = ['k-sortable-item'];
  if (isDragging) classes.push('k-sortable-item--placeholder');
  if (className) classes.push(className);
  return (
    <div ref={setRef} data-item-id={id} style={style} className={classes.join(' ')}>
      {renderItem(id, grip, { dragging: isDragging })}
    </div>
  );
});
