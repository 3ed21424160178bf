import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { MessageMarkdown } from './MessageMarkdown';

afterEach(cleanup);

declare global {
  interface Window {
    __pwned?: number;
  }
}

function renderMd(text: string) {
  return render(<MessageMarkdown text={text} idPrefix="msg-m1-" />).container;
}

describe('MessageMarkdown safety', () => {
  it('shows raw HTML as text and empties every address outside the allowed schemes', () => {
    const hostile = [
      '<script>window.__pwned = 1</script>',
      '',
      '<img src="x" onerror="window.__pwned = 2">',
      '',
      '行内 <b onclick="window.__pwned = 3">粗</b> <iframe src="https://evil.example"></iframe>',
      '',
      '[js](javascript:window.__pwned=4) [JS](JaVaScRiPt:alert(1)) [ent](&#106;avascript:alert(1))',
      '[data](data:text/html,<script>alert(1)</script>) [file](file:///etc/passwd) [vb](vbscript:x)',
      '<javascript:alert(1)> [ref][r] ![img](javascript:alert(1)) ![img2](data:image/svg+xml,x)',
      '',
      '[r]: data:text/html;base64,PHNjcmlwdD4=',
    ].join('\n');
    const root = renderMd(hostile);

    expect(root.querySelector('script, iframe, b, [onerror], [onclick]')).toBeNull();
    expect(root.textContent).toContain('<script>window.__pwned = 1</script>');
    expect(root.textContent).toContain('<img src="x" onerror="window.__pwned = 2">');

    const links = Array.from(root.querySelectorAll('a'));
    expect(links.map((a) => a.textContent)).toEqual([
      'js',
      'JS',
      'ent',
      'data',
      'file',
      'vb',
      'javascript:alert(1)',
      'ref',
    ]);
    for (const a of links) expect(a.hasAttribute('href')).toBe(false);
    const images = Array.from(root.querySelectorAll('img'));
    expect(images).toHaveLength(2);
    for (const img of images) expect(img.hasAttribute('src')).toBe(false);

    for (const a of links) a.click();
    expect(window.__pwned).toBeUndefined();
  });

  it('keeps addresses without a scheme or with an allowed one, opening them in a new window', () => {
    const root = renderMd(
      '[h](http://a.example/x) [s](HTTPS://b.example) [m](mailto:me@example.com) [i](ircs://irc.example/c) ' +
        '[x](xmpp:me@example.com) [rel](docs/page.md?q=a:b) www.example.com',
    );
    const links = Array.from(root.querySelectorAll('a'));
    expect(links.map((a) => a.getAttribute('href'))).toEqual([
      'http://a.example/x',
      'HTTPS://b.example',
      'mailto:me@example.com',
      'ircs://irc.example/c',
      'xmpp:me@example.com',
      'docs/page.md?q=a:b',
      'http://www.example.com',
    ]);
    for (const a of links) {
      expect(a.getAttribute('target')).toBe('_blank');
      expect(a.getAttribute('rel')?.split(' ')).toEqual(expect.arrayContaining(['noopener', 'noreferrer']));
    }
  });
});

describe('MessageMarkdown rendering', () => {
  it('renders the GFM extensions, with footnotes linked inside the message', () => {
    const root = renderMd(
      [
        '| a | b |',
        '| - | - |',
        '| 1 | 2 |',
        '',
        '~~旧~~ 新',
        '',
        '- [x] 完成',
        '- [ ] 待办',
        '',
        '注释[^n]',
        '',
        '[^n]: 脚注正文',
      ].join('\n'),
    );
    expect(root.querySelectorAll('table td')).toHaveLength(2);
    expect(root.querySelector('del')?.textContent).toBe('旧');
    const boxes = Array.from(root.querySelectorAll<HTMLInputElement>('input[type="checkbox"]'));
    expect(boxes.map((b) => b.checked)).toEqual([true, false]);
    const ref = root.querySelector('sup a');
    expect(ref?.getAttribute('href')).toBe('#msg-m1-fn-n');
    expect(ref?.getAttribute('target')).toBeNull();
    expect(root.querySelector('#msg-m1-fn-n')?.textContent).toContain('脚注正文');
  });
});
