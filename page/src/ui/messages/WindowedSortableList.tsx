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
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { flushSync } from 'react-dom';
import { DRAG_ACTIVATION_DISTANCE, dropTargetCollision, reorderIds, SortGrip } from '../shared';

/** Extra height rendered above and below the visible part, so a quick scroll finds cards ready. */
export const OVERSCAN_PX = 800;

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

interface Viewport {
  /** Scroll offset of the container, relative to the top of the list. */
  top: number;
  height: number;
}

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return p;
  }
  return el.parentElement;
}

/** Where the list starts inside the scrolled content of its container. */
function listOffset(list: HTMLElement, scroller: HTMLElement): number {
  return list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

/** The viewport height to plan with; a container without layout (not shown yet) plans for the window. */
function usableHeight(height: number): number {
  return height > 0 ? height : typeof window === 'undefined' ? 800 : window.innerHeight;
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
  const listRef = useRef<HTMLDivElement>(null);
  const scrollerRef = useRef<HTMLElement | null>(null);
  const heights = useRef(new Map<string, number>());
  const elements = useRef(new Map<string, HTMLElement>());
  const [heightsVersion, setHeightsVersion] = useState(0);
  const [viewport, setViewport] = useState<Viewport>({ top: 0, height: 0 });
  const [dragId, setDragId] = useState<string | null>(null);

  // Landing at the bottom: planned from the bottom until the measured heights settle.
  const lastBottomKey = useRef<string | null>(null);
  const pinBottom = useRef(false);
  if (lastBottomKey.current !== bottomKey) {
    lastBottomKey.current = bottomKey;
    pinBottom.current = true;
  }
  const centreTarget = useRef<string | null>(null);
  /**
   * Items above the visible part change height when they are first measured (or later, when
   * fonts or images arrive). Unless the view is landing somewhere on purpose, the scroll offset
   * takes up the difference so what the user is looking at stays put. This is done here rather
   * than left to the browser's scroll anchoring, which not every web view has.
   */
  const keepsPosition = useCallback(() => !pinBottom.current && centreTarget.current === null, []);

  // biome-ignore lint/correctness/useExhaustiveDependencies: heightsVersion stands for the measured heights
  const offsets = useMemo(() => {
    const out = new Array<number>(ids.length + 1);
    out[0] = 0;
    for (let i = 0; i < ids.length; i++) {
      out[i + 1] = out[i] + (heights.current.get(ids[i]) ?? estimateHeight(ids[i]));
    }
    return out;
  }, [ids, heightsVersion, estimateHeight]);
  const total = offsets[ids.length];

  const viewHeight = usableHeight(viewport.height);
  const viewTop = pinBottom.current ? Math.max(0, total - viewHeight) : viewport.top;
  const from = viewTop - OVERSCAN_PX;
  const to = viewTop + viewHeight + OVERSCAN_PX;
  let start = 0;
  while (start < ids.length && offsets[start + 1] <= from) start++;
  let end = start;
  while (end < ids.length && offsets[end] < to) end++;
  // The dragged item stays mounted, and so does everything between it and the view, so the
  // mounted items are always one unbroken run.
  const dragIndex = dragId === null ? -1 : ids.indexOf(dragId);
  if (dragIndex >= 0) {
    start = Math.min(start, dragIndex);
    end = Math.max(end, dragIndex + 1);
  }
  // Only the mounted run takes part in sorting: the drag library's per-item work grows with the
  // number of items it is given. The new order is worked out on the whole list at the drop.
  const mountedIds = useMemo(() => ids.slice(start, end), [ids, start, end]);

  const readViewport = useCallback(() => {
    const scroller = scrollerRef.current;
    const list = listRef.current;
    if (!scroller || !list) return;
    const next = { top: scroller.scrollTop - listOffset(list, scroller), height: scroller.clientHeight };
    setViewport((prev) => (prev.top === next.top && prev.height === next.height ? prev : next));
  }, []);

  // A layout effect, so the first layout pass below already knows the container.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const scroller = scrollParent(list);
    scrollerRef.current = scroller;
    if (!scroller) return;
    const onScroll = () => {
      // The user (or the middle pane) moved away from the bottom: plan from the real position.
      if (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) pinBottom.current = false;
      readViewport();
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => readViewport());
    resize?.observe(scroller);
    readViewport();
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      resize?.disconnect();
    };
  }, [readViewport]);

  // Items change height after layout (fonts, images, expanding): keep the plan in step.
  const itemResize = useRef<ResizeObserver | null>(null);
  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      const scroller = scrollerRef.current;
      const frameTop = scroller?.getBoundingClientRect().top ?? 0;
      let changed = false;
      let shift = 0;
      for (const entry of entries) {
        const el = entry.target as HTMLElement;
        const id = el.dataset.itemId;
        const h = el.getBoundingClientRect().height;
        const old = id ? heights.current.get(id) : undefined;
        if (!id || h <= 0 || old === h) continue;
        heights.current.set(id, h);
        changed = true;
        if (old !== undefined && el.getBoundingClientRect().top + old <= frameTop) shift += h - old;
      }
      if (scroller && shift !== 0 && keepsPosition()) scroller.scrollTop += shift;
      if (changed) setHeightsVersion((v) => v + 1);
    });
    itemResize.current = observer;
    for (const el of elements.current.values()) observer.observe(el);
    return () => {
      observer.disconnect();
      itemResize.current = null;
    };
  }, [keepsPosition]);

  const registerItem = useCallback((id: string, el: HTMLElement | null) => {
    const old = elements.current.get(id);
    if (old && old !== el) {
      itemResize.current?.unobserve(old);
      elements.current.delete(id);
    }
    if (el) {
      elements.current.set(id, el);
      itemResize.current?.observe(el);
    }
  }, []);

  // After every render: measure what was mounted, then settle the bottom landing or a centring.
  useLayoutEffect(() => {
    const scroller = scrollerRef.current;
    const list = listRef.current;
    const viewTop = scroller && list ? scroller.scrollTop - listOffset(list, scroller) : 0;
    let changed = false;
    let shift = 0;
    for (const [id, el] of elements.current) {
      const h = el.getBoundingClientRect().height;
      const known = heights.current.get(id);
      if (h <= 0 || known === h) continue;
      heights.current.set(id, h);
      changed = true;
      // The painted frame held this item at its planned height.
      const index = ids.indexOf(id);
      if (index >= 0 && offsets[index + 1] <= viewTop) shift += h - (known ?? estimateHeight(id));
    }
    if (changed) {
      if (scroller && shift !== 0 && keepsPosition()) scroller.scrollTop += shift;
      setHeightsVersion((v) => v + 1);
    }
    if (!scroller || !list) return;
    // The spacers stand only for unmounted items, so the page already has its real height
    // here and a landing can be placed in this same pass. Each placement may mount and measure
    // new neighbours; the aim holds until a pass measures nothing new and leaves the position
    // where it was.
    if (pinBottom.current) {
      const before = scroller.scrollTop;
      scroller.scrollTop = scroller.scrollHeight;
      if (!changed && Math.abs(scroller.scrollTop - before) < 1) pinBottom.current = false;
    } else if (centreTarget.current) {
      const el = elements.current.get(centreTarget.current);
      if (!el) {
        centreTarget.current = null;
      } else {
        const box = el.getBoundingClientRect();
        const frame = scroller.getBoundingClientRect();
        const delta = box.top + box.height / 2 - (frame.top + scroller.clientHeight / 2);
        const before = scroller.scrollTop;
        scroller.scrollTop = before + delta;
        if (!changed && Math.abs(scroller.scrollTop - before) < 1) centreTarget.current = null;
      }
    }
    readViewport();
  });

  useImperativeHandle(
    ref,
    () => ({
      scrollToCenter(id) {
        const index = ids.indexOf(id);
        const scroller = scrollerRef.current;
        const list = listRef.current;
        if (index < 0 || !scroller || !list) return false;
        pinBottom.current = false;
        centreTarget.current = id;
        // A first placement from the planned offsets mounts the card; the layout pass then
        // centres it on its real box.
        const middle = offsets[index] + (offsets[index + 1] - offsets[index]) / 2;
        scroller.scrollTop = listOffset(list, scroller) + middle - scroller.clientHeight / 2;
        flushSync(() => readViewport());
        return true;
      },
    }),
    [ids, offsets, readViewport],
  );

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
          <div style={{ height: offsets[start] }} aria-hidden="true" />
          {mountedIds.map((id) => (
            <WindowedItem
              key={id}
              id={id}
              className={itemClassName}
              renderItem={renderItem}
              register={registerItem}
            />
          ))}
          <div style={{ height: total - offsets[end] }} aria-hidden="true" />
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
