import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { MarkdownStyleWarmup } from './MarkdownStyleWarmup';

afterEach(cleanup);

const editorsIn = (container: HTMLElement) => Array.from(container.querySelectorAll('.cm-editor'));

describe('MarkdownStyleWarmup', () => {
  it('lays out every style after the next paint, out of reach of the user', async () => {
    const { container } = render(<MarkdownStyleWarmup fontSize={31} />);
    expect(editorsIn(container)).toHaveLength(0);

    await waitFor(() => expect(editorsIn(container)).toHaveLength(1));
    const holder = container.firstElementChild as HTMLElement;
    expect(holder.getAttribute('aria-hidden')).toBe('true');
    expect(holder.hasAttribute('inert')).toBe(true);
    expect(holder.style.visibility).toBe('hidden');
    const content = container.querySelector('.cm-content') as HTMLElement;
    expect(content.getAttribute('contenteditable')).toBe('false');
    expect(content.textContent).toContain('加粗 bold');
    expect(
      (container.querySelector('.kesto-md-editor') as HTMLElement).style.getPropertyValue('--md-font-size'),
    ).toBe('31px');
  });

  it('lays out a font size once per page', async () => {
    const first = render(<MarkdownStyleWarmup fontSize={32} />);
    await waitFor(() => expect(editorsIn(first.container)).toHaveLength(1));
    first.unmount();

    const again = render(
      <>
        <MarkdownStyleWarmup fontSize={32} />
        <MarkdownStyleWarmup fontSize={33} />
      </>,
    );
    // Both wait for the same paint: once the new size shows, the known one has had its chance.
    await waitFor(() => expect(editorsIn(again.container)).toHaveLength(1));
    expect(again.container.querySelector('.kesto-md-editor')?.getAttribute('style')).toContain('33px');
  });
});
