import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Star } from 'lucide-react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button, IconButton } from './Button';

afterEach(cleanup);

describe('buttons', () => {
  it('gives text buttons their variant and size, ghost and md by default, and never submits', () => {
    render(
      <>
        <Button>默认</Button>
        <Button variant="primary" size="sm">
          发送
        </Button>
      </>,
    );
    const plain = screen.getByRole('button', { name: '默认' });
    expect(plain.className).toBe('k-btn k-btn--ghost k-btn--md');
    expect(plain.getAttribute('type')).toBe('button');
    expect(screen.getByRole('button', { name: '发送' }).className).toContain('k-btn--primary k-btn--sm');
  });

  it('uses the icon button label as tooltip and accessible name', () => {
    const onClick = vi.fn();
    render(<IconButton label="收藏" icon={<Star size={16} />} active onClick={onClick} />);
    const button = screen.getByRole('button', { name: '收藏' });
    expect(button.getAttribute('title')).toBe('收藏');
    expect(button.className).toContain('k-icon-btn--active');
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
