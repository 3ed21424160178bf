import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { OVERSCAN_PX, useWindowedList } from './useWindowedList';

afterEach(cleanup);

const ROW = 32;
const ids = Array.from({ length: 1000 }, (_, i) => `row-${i}`);

function Rows() {
  const list = useWindowedList({ ids, estimateHeight: () => ROW });
  return (
    <div style={{ overflowY: 'auto', height: 400 }}>
      <div ref={list.listRef}>
        {ids.slice(list.start, list.end).map((id) => (
          <div key={id} data-testid="row">
            {id}
          </div>
        ))}
      </div>
    </div>
  );
}

describe('useWindowedList', () => {
  it('mounts only the rows in view for the first frame and the rows beyond its edges after it', async () => {
    // Without layout the list plans for the window's height.
    const inView = Math.ceil(window.innerHeight / ROW);
    render(<Rows />);
    expect(screen.getAllByTestId('row')).toHaveLength(inView);
    await waitFor(() =>
      expect(screen.getAllByTestId('row')).toHaveLength(Math.ceil((window.innerHeight + OVERSCAN_PX) / ROW)),
    );
  });
});
