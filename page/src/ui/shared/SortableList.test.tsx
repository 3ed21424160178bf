import type { ClientRect, Collision, CollisionDetection } from '@dnd-kit/core';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { dropTargetCollision, reorderIds, SortableList } from './SortableList';

afterEach(cleanup);

describe('reorderIds', () => {
  it.each([
    ['third onto first', 'c', 'a', ['c', 'a', 'b']],
    ['first onto third', 'a', 'c', ['b', 'c', 'a']],
    ['second onto third', 'b', 'c', ['a', 'c', 'b']],
    ['onto itself', 'b', 'b', null],
    ['without a target', 'b', null, null],
    ['an unknown target', 'b', 'z', null],
  ])('%s', (_name, active, over, expected) => {
    expect(reorderIds(['a', 'b', 'c'], active, over)).toEqual(expected);
  });
});

/** Items 40 px high stacked from y = 0, 200 px wide. */
function rect(top: number, height = 40, left = 0): ClientRect {
  return { top, left, width: 200, height, bottom: top + height, right: left + 200 };
}

function detect(
  activeId: string,
  dragged: ClientRect,
  pointer: { x: number; y: number } | null,
): Collision[] {
  const ids = ['a', 'b', 'c', 'd'];
  const rects = new Map(ids.map((id, i) => [id, rect(i * 40)]));
  const containers = ids.map((id) => ({ id, rect: { current: rects.get(id) } }));
  const args = {
    active: { id: activeId },
    collisionRect: dragged,
    droppableRects: rects,
    droppableContainers: containers,
    pointerCoordinates: pointer,
  } as unknown as Parameters<CollisionDetection>[0];
  return dropTargetCollision(args);
}

describe('dropTargetCollision', () => {
  it('takes the item under the pointer first', () => {
    expect(detect('a', rect(70), { x: 10, y: 125 })[0].id).toBe('d');
  });

  it('keeps the dragged item as its own target while the pointer is over its place', () => {
    expect(detect('b', rect(46), { x: 10, y: 50 })[0].id).toBe('b');
  });

  it('takes the other item overlapping most when the pointer is over none', () => {
    // Pointer left of the list; the dragged box covers 10 px of b and 30 px of c.
    expect(detect('a', rect(70), { x: -50, y: 90 })[0].id).toBe('c');
  });

  it('falls back to the nearest corners, never the dragged item itself', () => {
    // Dragged far to the right of the list, level with d.
    const far = rect(120, 40, 500);
    const hit = detect('d', far, { x: 600, y: 140 });
    expect(hit[0].id).not.toBe('d');
    expect(hit[0].id).toBe('c');
  });
});

describe('SortableList', () => {
  it('renders each item with its grip in the given order', () => {
    render(
      <SortableList
        ids={['x', 'y']}
        onReorder={() => {}}
        renderItem={(id, grip) => (
          <div>
            {grip}
            <span>item {id}</span>
          </div>
        )}
      />,
    );
    expect(screen.getAllByText(/^item /).map((e) => e.textContent)).toEqual(['item x', 'item y']);
    expect(screen.getAllByRole('button', { name: '拖拽排序' })).toHaveLength(2);
  });
});
