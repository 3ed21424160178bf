import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { afterNextPaint } from '../../host/afterPaint';

/** Extra height mounted above and below the visible part, so a quick scroll finds items ready. */
export const OVERSCAN_PX = 800;

export interface WindowedListOptions {
  /** Item ids in display order. */
  ids: readonly string[];
  /** Height to assume for an item that has not been laid out yet. */
  estimateHeight: (id: string) => number;
  /**
   * When given, each change of it means the container is about to land at the bottom: the last
   * items are planned first and the view is held at the bottom until the heights settle.
   */
  bottomKey?: string;
  /** An item that stays mounted wherever it is (the dragged one), with everything up to the view. */
  keepMounted?: string | null;
}

export interface WindowedList {
  /** Goes on the element that holds the items (inside the scrolling container). */
  listRef: React.RefObject<HTMLDivElement | null>;
  /** The mounted run of items: ids[start] up to (not including) ids[end]. */
  start: number;
  end: number;
  /** Space above and below the mounted run, standing in for the items that are not mounted. */
  spaceBefore: number;
  spaceAfter: number;
  /** Each mounted item's element, so its height is measured and followed. */
  registerItem: (id: string, el: HTMLElement | null) => void;
  /** Scrolls the item to the vertical centre of the container; false when the id is unknown. */
  scrollToCenter: (id: string) => boolean;
  /** Scrolls just enough to show the item whole; false when the id is unknown. */
  scrollIntoView: (id: string) => boolean;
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
 * Windowing for a long vertical list inside a scrolling container: plans which items are near
 * the visible part from their measured (or estimated) heights, so only those are mounted, with
 * space standing in for the rest.
 */
export function useWindowedList({
  ids,
  estimateHeight,
  bottomKey,
  keepMounted,
}: WindowedListOptions): WindowedList {
  const listRef = useRef<HTMLDivElement>(null);
  const scrollerRef = useRef<HTMLElement | null>(null);
  const heights = useRef(new Map<string, number>());
  const elements = useRef(new Map<string, HTMLElement>());
  const [heightsVersion, setHeightsVersion] = useState(0);
  const [viewport, setViewport] = useState<Viewport>({ top: 0, height: 0 });
  // The first frame mounts only what is in view: it is part of the first screen, and the
  // items beyond the edges are only there for a quick scroll, which cannot come before it.
  const [overscan, setOverscan] = useState(0);
  useEffect(() => afterNextPaint(() => setOverscan(OVERSCAN_PX)), []);

  // Landing at the bottom: planned from the bottom until the measured heights settle.
  const lastBottomKey = useRef<string | undefined>(undefined);
  const pinBottom = useRef(false);
  if (bottomKey !== undefined && lastBottomKey.current !== bottomKey) {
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
  const indexOf = useMemo(() => new Map(ids.map((id, i) => [id, i])), [ids]);

  const viewHeight = usableHeight(viewport.height);
  const viewTop = pinBottom.current ? Math.max(0, total - viewHeight) : viewport.top;
  const from = viewTop - overscan;
  const to = viewTop + viewHeight + overscan;
  let start = firstEndingAfter(offsets, from);
  let end = start;
  while (end < ids.length && offsets[end] < to) end++;
  // The kept item stays mounted, and so does everything between it and the view, so the
  // mounted items are always one unbroken run.
  const keepIndex = keepMounted == null ? -1 : (indexOf.get(keepMounted) ?? -1);
  if (keepIndex >= 0) {
    start = Math.min(start, keepIndex);
    end = Math.max(end, keepIndex + 1);
  }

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
      // The user (or the surrounding pane) moved away from the bottom: plan from the real position.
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
      el.dataset.itemId = id;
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
      const index = indexOf.get(id);
      if (index !== undefined && offsets[index + 1] <= viewTop) shift += h - (known ?? estimateHeight(id));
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
      // The items beyond the view's edges come after the first frame; the landing holds until
      // they are in and measured too.
      if (!changed && overscan === OVERSCAN_PX && Math.abs(scroller.scrollTop - before) < 1) {
        pinBottom.current = false;
      }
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

  const scrollToCenter = useCallback(
    (id: string) => {
      const index = indexOf.get(id);
      const scroller = scrollerRef.current;
      const list = listRef.current;
      if (index === undefined || !scroller || !list) return false;
      pinBottom.current = false;
      centreTarget.current = id;
      // A first placement from the planned offsets mounts the item; the layout pass then
      // centres it on its real box.
      const middle = offsets[index] + (offsets[index + 1] - offsets[index]) / 2;
      scroller.scrollTop = listOffset(list, scroller) + middle - scroller.clientHeight / 2;
      flushSync(() => readViewport());
      return true;
    },
    [indexOf, offsets, readViewport],
  );

  const scrollIntoView = useCallback(
    (id: string) => {
      const index = indexOf.get(id);
      const scroller = scrollerRef.current;
      const list = listRef.current;
      if (index === undefined || !scroller || !list) return false;
      const base = listOffset(list, scroller);
      const top = base + offsets[index];
      const bottom = base + offsets[index + 1];
      const height = scroller.clientHeight;
      if (height <= 0) return true;
      if (top < scroller.scrollTop) scroller.scrollTop = top;
      else if (bottom > scroller.scrollTop + height) scroller.scrollTop = bottom - height;
      else return true;
      pinBottom.current = false;
      flushSync(() => readViewport());
      return true;
    },
    [indexOf, offsets, readViewport],
  );

  return {
    listRef,
    start,
    end,
    spaceBefore: offsets[start],
    spaceAfter: total - offsets[end],
    registerItem,
    scrollToCenter,
    scrollIntoView,
  };
}

/** The index of the first item that ends below `y` (a binary search over the running offsets). */
function firstEndingAfter(offsets: readonly number[], y: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
