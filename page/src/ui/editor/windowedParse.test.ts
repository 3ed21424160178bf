import { commonmarkLanguage } from '@codemirror/lang-markdown';
import { ensureSyntaxTree, LanguageSupport, syntaxTree } from '@codemirror/language';
import { EditorState, Text } from '@codemirror/state';
import type { Tree } from '@lezer/common';
import { describe, expect, it } from 'vitest';
import { parseViewport, WINDOWED_PARSE_MIN_LENGTH, windowedLanguage, windowStartLine } from './windowedParse';

const support = new LanguageSupport(commonmarkLanguage);
const parser = commonmarkLanguage.parser;

describe('where a window starts', () => {
  it.each([
    ['after a blank line', ['a', 'b', '', 'c', 'd'], 5, 4],
    ['at a list item after another', ['1. a', '2. b', '3. c'], 3, 3],
    ['after a rule (or heading underline)', ['para', '---', 'x', 'y'], 4, 3],
    ['not in a paragraph that a number continues', ['text', '2. not a list'], 2, 1],
    ['not at an indented line', ['- item', '', '  continued', '  more'], 4, 1],
    ['at the fence that holds the line', ['intro', '', '```js', 'a', '', 'b', '```'], 6, 3],
    ['past a closed fence', ['```', '', 'x', '```', '', 'y'], 6, 6],
    ['not fooled by inline code', ['```not a fence``` text', '', 'x'], 3, 3],
    ['inside a tilde fence closed only by a long enough one', ['~~~~', '', 'x', '~~~', 'y'], 5, 1],
  ])('%s', (_name, lines, first, start) => {
    expect(windowStartLine(Text.of(lines), first)).toBe(start);
  });
});

/** A long draft with every kind of block, blank lines inside fences and lazy continuations. */
function bigDraft(): Text {
  const block = (i: number) => [
    `# 标题 ${i}`,
    `1. 第一条 *强调* 和 \`代码\``,
    `2. [链接](https://example.com/${i}) 与 **粗体**`,
    '---',
    `> 引用 ${i}`,
    '> 继续',
    '```js',
    'const x = 1;',
    '',
    '# not a heading inside code',
    '```',
    '- 项目',
    '  - 子项目',
    '',
    '段落文字',
    '接着的一行',
    '===',
    `${i}. 编号`,
    '---',
    `${i + 1}. 下一条`,
    '',
  ];
  return Text.of(Array.from({ length: 300 }, (_, i) => block(i + 1)).flat());
}

/** The nodes inside [from, to], cut to it: what styling and the live preview see there. */
function nodesWithin(tree: Tree, from: number, to: number): string[] {
  const out: string[] = [];
  tree.iterate({
    from,
    to,
    enter: (n) => {
      if (n.name !== 'Document') out.push(`${n.name} ${Math.max(n.from, from)}-${Math.min(n.to, to)}`);
    },
  });
  return out;
}

describe('parsing the part in view', () => {
  it('builds the same nodes on the visible lines as a parse of the whole text', () => {
    const doc = bigDraft();
    const whole = parser.parse(doc.toString());
    let compared = 0;
    for (let first = 1; first + 40 < doc.lines; first += 97) {
      const last = first + 30;
      // The editor's viewport reaches past the visible lines, so a window ends a few lines later.
      const viewport = { from: doc.line(first).from, to: doc.line(last + 5).to };
      const { tree } = parseViewport(parser, { ...textInput(doc) }, doc, viewport);
      const visible = [doc.line(first).from, doc.line(last).to] as const;
      expect(nodesWithin(tree, ...visible)).toEqual(nodesWithin(whole, ...visible));
      compared++;
    }
    expect(compared).toBeGreaterThan(50);
  });

  it('in an editor: a long draft is parsed around the view only, a short one whole', () => {
    const language = windowedLanguage(support);
    const long = bigDraft();
    expect(long.length).toBeGreaterThan(WINDOWED_PARSE_MIN_LENGTH);
    let state = EditorState.create({ doc: long, extensions: language });
    const end = long.length;
    const headingsNear = (s: EditorState, from: number, to: number) =>
      nodesWithin(syntaxTree(s), from, to).filter((n) => n.startsWith('ATXHeading1')).length;
    // Before any view exists the editor plans for the first few thousand characters.
    expect(headingsNear(state, 0, 2000)).toBeGreaterThan(0);
    expect(headingsNear(state, end - 5000, end)).toBe(0);
    // Typing keeps the part in view parsed.
    state = state.update({ changes: { from: 2, insert: '新' } }).state;
    expect(headingsNear(state, 0, 2000)).toBeGreaterThan(0);

    const short = Text.of(bigDraft().toString().slice(0, 4000).split('\n'));
    const small = EditorState.create({ doc: short, extensions: language });
    const tree = ensureSyntaxTree(small, short.length, 5000);
    expect(tree && nodesWithin(tree, 0, short.length)).toEqual(
      nodesWithin(parser.parse(short.toString()), 0, short.length),
    );
  });
});

/** Lezer's input over a CodeMirror text, as the editor gives it. */
function textInput(doc: Text) {
  const text = doc.toString();
  return {
    length: text.length,
    chunk: (from: number) => text.slice(from),
    lineChunks: false,
    read: (from: number, to: number) => text.slice(from, to),
  };
}
