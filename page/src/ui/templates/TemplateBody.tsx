import { type TextareaHTMLAttributes, useMemo, useRef } from 'react';
import { formFields, isBuiltinField, parseTemplate, type TemplatePiece } from '../../app';

const BUILTIN_LABELS: Record<string, string> = {
  clipboard: '剪贴板',
  date: '日期',
  time: '时间',
  draft: '输入框内容',
};

/** The marked item's text with its fields marked, laid exactly under the text area's own text. */
function Backdrop({ text, pieces }: { text: string; pieces: readonly TemplatePiece[] }) {
  const parts: React.ReactNode[] = [];
  let at = 0;
  for (const piece of pieces) {
    if (piece.kind !== 'field') continue;
    if (piece.start > at) parts.push(text.slice(at, piece.start));
    parts.push(
      <mark
        key={piece.start}
        className={isBuiltinField(piece.name) ? 'tpl-mark tpl-mark--builtin' : 'tpl-mark'}
      >
        {text.slice(piece.start, piece.end)}
      </mark>,
    );
    at = piece.end;
  }
  // A trailing line break needs something after it to take up its line, as it does in the text area.
  parts.push(`${text.slice(at)} `);
  return <>{parts}</>;
}

/** The fields found in the text, so a misspelt name shows before the item is used. */
export function TemplateFieldList({ pieces }: { pieces: readonly TemplatePiece[] }) {
  const own = formFields(pieces);
  const builtins = [
    ...new Set(pieces.flatMap((p) => (p.kind === 'field' && isBuiltinField(p.name) ? [p.name] : []))),
  ];
  if (own.length === 0 && builtins.length === 0) {
    return <p className="tpl-fields tpl-fields--none">尚无字段</p>;
  }
  return (
    <ul className="tpl-fields" aria-label="模板字段">
      {own.map((f) => (
        <li key={f.name} className="tpl-chip">
          {f.name}
          {f.fallback !== null ? (
            <span className="tpl-chip-default">默认：{f.fallback.split('\n')[0]}</span>
          ) : null}
        </li>
      ))}
      {builtins.map((name) => (
        <li key={name} className="tpl-chip tpl-chip--builtin">
          {name}
          <span className="tpl-chip-default">{BUILTIN_LABELS[name]}</span>
        </li>
      ))}
    </ul>
  );
}

export interface TemplateBodyProps
  extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'onChange'> {
  value: string;
  onChange: (text: string) => void;
  /** Marked as a template: fields are highlighted and listed under the text. */
  marked: boolean;
}

/** A plain text area; for a marked item, with its fields highlighted behind the text and listed below. */
export function TemplateBody({ value, onChange, marked, className, onScroll, ...rest }: TemplateBodyProps) {
  const backdrop = useRef<HTMLDivElement>(null);
  const pieces = useMemo(() => (marked ? parseTemplate(value) : []), [marked, value]);
  const area = (
    <textarea
      {...rest}
      className={marked ? `${className ?? ''} tpl-area` : className}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onScroll={(e) => {
        if (backdrop.current) {
          backdrop.current.scrollTop = e.currentTarget.scrollTop;
          backdrop.current.scrollLeft = e.currentTarget.scrollLeft;
        }
        onScroll?.(e);
      }}
    />
  );
  if (!marked) return area;
  return (
    <>
      <div className="tpl-stack">
        <div ref={backdrop} className={`${className ?? ''} tpl-backdrop`} aria-hidden="true">
          <Backdrop text={value} pieces={pieces} />
        </div>
        {area}
      </div>
      <TemplateFieldList pieces={pieces} />
    </>
  );
}
