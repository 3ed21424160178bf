import { type CSSProperties, useEffect, useState } from 'react';
import { afterNextPaint } from '../../host/afterPaint';
import { MarkdownEditor } from './MarkdownEditor';

/** One line of every style the editor draws, in Chinese and Latin. */
const SAMPLE = [
  '# 标题 Heading',
  '## 标题 Heading',
  '### 标题 Heading',
  '#### 标题 Heading',
  '正文 text **加粗 bold** *强调 emphasis* `代码 code` [链接 link](https://example.com)',
  '1. 列表 item',
  '- 列表 item',
  '> 引用 quote',
  '```',
  '代码块 code',
  '```',
  '---',
].join('\n');

// Above and left of everything, where it can neither show nor stretch a scrolling area.
const OUT_OF_SIGHT: CSSProperties = {
  position: 'fixed',
  left: -10000,
  top: -10000,
  width: 600,
  height: 400,
  overflow: 'hidden',
  contain: 'strict',
  visibility: 'hidden',
  pointerEvents: 'none',
};

/** Font sizes whose fonts this page has already laid out. */
const warmedSizes = new Set<number>();

/**
 * Lays out, out of sight, a sample of every Markdown style at the given font size, once per
 * size and page, after the next paint. The browser loads a font for each size, weight and style
 * the first time it lays one out; done here, while the user waits anyway, the first editor to
 * show a long styled text later finds them loaded.
 */
export function MarkdownStyleWarmup({ fontSize }: { fontSize: number }) {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (warmedSizes.has(fontSize)) return;
    return afterNextPaint(() => {
      warmedSizes.add(fontSize);
      setShown(true);
    });
  }, [fontSize]);
  if (!shown) return null;
  return (
    <div style={OUT_OF_SIGHT} aria-hidden="true" inert>
      <MarkdownEditor value={SAMPLE} fontSize={fontSize} disabled />
    </div>
  );
}
