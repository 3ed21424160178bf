import { syntaxTree } from '@codemirror/language';
import type { EditorState, Range } from '@codemirror/state';
import {
  Decoration,
  type DecorationSet,
  type EditorView,
  ViewPlugin,
  type ViewUpdate,
  WidgetType,
} from '@codemirror/view';

class BulletWidget extends WidgetType {
  toDOM(): HTMLElement {
    const span = document.createElement('span');
    span.className = 'cm-md-bullet';
    span.textContent = '•';
    return span;
  }
  eq(): boolean {
    return true;
  }
}

class RuleWidget extends WidgetType {
  toDOM(): HTMLElement {
    const span = document.createElement('span');
    span.className = 'cm-md-hr';
    span.setAttribute('aria-hidden', 'true');
    return span;
  }
  eq(): boolean {
    return true;
  }
}

const hidden = Decoration.replace({});
const bullet = Decoration.replace({ widget: new BulletWidget() });
const rule = Decoration.replace({ widget: new RuleWidget() });
const listMark = Decoration.mark({ class: 'cm-md-listmark' });
const quoteLine = Decoration.line({ class: 'cm-md-quote' });
const codeLine = Decoration.line({ class: 'cm-md-codeblock' });

/** Names of the decorations the preview uses, for inspecting a built set. */
export const previewKinds = new Map<Decoration, string>([
  [hidden, 'hidden'],
  [bullet, 'bullet'],
  [rule, 'rule'],
  [listMark, 'listmark'],
  [quoteLine, 'quote-line'],
  [codeLine, 'code-line'],
]);

/** Document ranges, whole lines, that hold a cursor or part of a selection. */
export function cursorLineRanges(state: EditorState): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (const r of state.selection.ranges) {
    out.push([state.doc.lineAt(r.from).from, state.doc.lineAt(r.to).to]);
  }
  return out;
}

function touches(ranges: Array<[number, number]>, from: number, to: number): boolean {
  for (const [a, b] of ranges) if (from <= b && to >= a) return true;
  return false;
}

/**
 * The live-preview decorations for the given ranges (normally the visible
 * ones). Lines holding a cursor or selection keep their markup as typed; the
 * quote bar and code-block background apply everywhere.
 */
export function buildPreview(
  state: EditorState,
  ranges: ReadonlyArray<{ from: number; to: number }>,
  // The state's own tree may still be partial; a caller that parsed further can pass its tree.
  tree: ReturnType<typeof syntaxTree> = syntaxTree(state),
): DecorationSet {
  const decos: Range<Decoration>[] = [];
  const doc = state.doc;
  const active = cursorLineRanges(state);
  const linesDone = new Set<string>();

  const lineDeco = (
    deco: Decoration,
    cls: string,
    from: number,
    to: number,
    clipFrom: number,
    clipTo: number,
  ) => {
    let pos = Math.max(from, clipFrom);
    const end = Math.min(to, clipTo);
    while (pos <= end) {
      const line = doc.lineAt(pos);
      const key = `${cls}:${line.from}`;
      if (!linesDone.has(key)) {
        linesDone.add(key);
        decos.push(deco.range(line.from));
      }
      pos = line.to + 1;
    }
  };

  /** Hides [from, to) plus one following blank, unless on a cursor line. */
  const hide = (from: number, to: number, withBlank: boolean) => {
    if (withBlank && doc.sliceString(to, to + 1) === ' ') to++;
    if (from >= to || touches(active, from, to)) return;
    if (doc.lineAt(from).number !== doc.lineAt(to).number) return;
    decos.push(hidden.range(from, to));
  };

  for (const { from, to } of ranges) {
    tree.iterate({
      from,
      to,
      enter: (node) => {
        const name = node.name;
        switch (name) {
          case 'Blockquote':
            lineDeco(quoteLine, 'q', node.from, node.to, from, to);
            break;
          case 'FencedCode':
            lineDeco(codeLine, 'c', node.from, node.to, from, to);
            break;
          case 'HeaderMark':
            if (node.node.parent?.name.startsWith('ATXHeading')) hide(node.from, node.to, true);
            break;
          case 'QuoteMark':
            hide(node.from, node.to, true);
            break;
          case 'EmphasisMark':
          case 'CodeMark':
          case 'CodeInfo':
            hide(node.from, node.to, false);
            break;
          case 'HorizontalRule':
            if (!touches(active, node.from, node.to)) decos.push(rule.range(node.from, node.to));
            break;
          case 'ListMark': {
            const list = node.node.parent?.parent?.name;
            if (list === 'BulletList' && !touches(active, node.from, node.to)) {
              decos.push(bullet.range(node.from, node.to));
            } else {
              decos.push(listMark.range(node.from, node.to));
            }
            break;
          }
          case 'Link': {
            // The address part runs from the "(" mark to the last ")" mark.
            let open = -1;
            let close = -1;
            for (let child = node.node.firstChild; child; child = child.nextSibling) {
              if (child.name !== 'LinkMark') continue;
              const ch = doc.sliceString(child.from, child.to);
              if (ch === '(' && open < 0) open = child.from;
              else if (ch === ')' && open >= 0) close = child.to;
            }
            if (open >= 0 && close > open) hide(open, close, false);
            break;
          }
        }
      },
    });
  }
  return Decoration.set(decos, true);
}

export const livePreview = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = buildPreview(view.state, view.visibleRanges);
    }
    update(update: ViewUpdate) {
      if (
        update.docChanged ||
        update.selectionSet ||
        update.viewportChanged ||
        syntaxTree(update.startState) !== syntaxTree(update.state)
      ) {
        this.decorations = buildPreview(update.state, update.view.visibleRanges);
      }
    }
  },
  { decorations: (v) => v.decorations },
);
