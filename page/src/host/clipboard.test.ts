import { afterEach, describe, expect, it, vi } from 'vitest';
import { CLIPBOARD_REFUSED, writeClipboard } from './clipboard';

const originalClipboard = Object.getOwnPropertyDescriptor(navigator, 'clipboard');

function setClipboard(value: unknown): void {
  Object.defineProperty(navigator, 'clipboard', { value, configurable: true });
}

afterEach(() => {
  delete window.kestoHost;
  if (originalClipboard) Object.defineProperty(navigator, 'clipboard', originalClipboard);
  else setClipboard(undefined);
  vi.restoreAllMocks();
});

describe('writeClipboard', () => {
  it('uses the host command on the desktop and nothing else', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    const writeText = vi.fn();
    window.kestoHost = { invoke };
    setClipboard({ writeText });
    await writeClipboard('hi');
    expect(invoke).toHaveBeenCalledWith('plugin:clipboard-manager|write_text', { text: 'hi' });
    expect(writeText).not.toHaveBeenCalled();
  });

  it('falls back silently to the web clipboard when the host fails', async () => {
    window.kestoHost = { invoke: vi.fn().mockRejectedValue('unreachable') };
    const writeText = vi.fn().mockResolvedValue(undefined);
    setClipboard({ writeText });
    await writeClipboard('hi');
    expect(writeText).toHaveBeenCalledWith('hi');
  });

  it('a failing web clipboard is the failure; the hidden field is not tried', async () => {
    setClipboard({ writeText: vi.fn().mockRejectedValue(new Error('denied')) });
    const exec = vi.fn().mockReturnValue(true);
    document.execCommand = exec;
    await expect(writeClipboard('hi')).rejects.toThrow('denied');
    expect(exec).not.toHaveBeenCalled();
  });

  it('without any clipboard API uses a hidden field and reports a refusal in the user’s words', async () => {
    setClipboard(undefined);
    let copiedText = '';
    document.execCommand = vi.fn(() => {
      copiedText = document.querySelector('textarea')?.value ?? '';
      return copiedText !== 'refuse';
    });
    await writeClipboard('line 1\nline 2');
    expect(copiedText).toBe('line 1\nline 2');
    await expect(writeClipboard('refuse')).rejects.toThrow(CLIPBOARD_REFUSED);
    expect(document.querySelectorAll('textarea')).toHaveLength(0);
  });
});
