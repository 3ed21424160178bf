import { describe, expect, it } from 'vitest';
import { builtinsUsed, formFields, parseTemplate, renderTemplate, type TemplatePiece } from './fieldGrammar';

/** A compact picture of the pieces: literal text as is, a field as ⟨name⟩ or ⟨name|default⟩. */
function shape(pieces: readonly TemplatePiece[]): string {
  return pieces
    .map((p) =>
      p.kind === 'text' ? p.text : p.fallback === null ? `⟨${p.name}⟩` : `⟨${p.name}|${p.fallback}⟩`,
    )
    .join('');
}

describe('parseTemplate', () => {
  it.each([
    ['plain text', 'no fields here', 'no fields here'],
    ['a name', 'Hi {{who}}!', 'Hi ⟨who⟩!'],
    ['a default', '{{lang|TypeScript}} code', '⟨lang|TypeScript⟩ code'],
    ['an empty default', '[{{x|}}]', '[⟨x|⟩]'],
    ['a default with a bar and a brace', '{{a|x|y}z}}', '⟨a|x|y}z⟩'],
    ['a multi-line default', '{{body|line 1\nline 2}}', '⟨body|line 1\nline 2⟩'],
    ['CJK, digits, _ and - in names', '{{项目名}} {{v2_x-y}}', '⟨项目名⟩ ⟨v2_x-y⟩'],
    ['32 characters is the longest name', `{{${'n'.repeat(32)}}}`, `⟨${'n'.repeat(32)}⟩`],
    ['33 characters is not a name', `{{${'n'.repeat(33)}}}`, `{{${'n'.repeat(33)}}}`],
    ['an empty name', '{{}} and {{|x}}', '{{}} and {{|x}}'],
    ['a blank inside the name', '{{ name }} {{na me}}', '{{ name }} {{na me}}'],
    ['punctuation in the name', '{{a.b}} {{a/b}}', '{{a.b}} {{a/b}}'],
    ['an escaped opening', '\\{{name}} stays', '{{name}} stays'],
    ['an escape before a real field', '\\{{a}} {{b}}', '{{a}} ⟨b⟩'],
    ['an escaped opening in a default', '{{a|say \\{{x}}}}', '⟨a|say {{x⟩}}'],
    ['never closed', 'open {{name and {{other|x', 'open {{name and {{other|x'],
    ['a field inside a default: the outer one is text', '{{a|x {{b}} y}}', '{{a|x ⟨b⟩ y}}'],
    ['triple braces', '{{{x}}}', '{⟨x⟩}'],
    ['a single brace', '{x} {', '{x} {'],
    ['back to back', '{{a}}{{b}}', '⟨a⟩⟨b⟩'],
  ])('%s', (_label, text, expected) => {
    expect(shape(parseTemplate(text))).toBe(expected);
  });

  it('gives each field the span it was written in', () => {
    const text = 'x {{a|1}} y {{b}}';
    const spans = parseTemplate(text).flatMap((p) =>
      p.kind === 'field' ? [text.slice(p.start, p.end)] : [],
    );
    expect(spans).toEqual(['{{a|1}}', '{{b}}']);
  });

  it('reads a thousand fields and a megabyte item whole', () => {
    const many = Array.from({ length: 1000 }, (_, i) => `{{f${i}|d${i}}}`).join(' ');
    const fields = formFields(parseTemplate(many));
    expect(fields).toHaveLength(1000);
    expect(fields[999]).toEqual({ name: 'f999', fallback: 'd999' });

    // A megabyte of unclosed openings must stay literal (and linear: this would crawl if quadratic).
    const unclosed = '{{a|'.repeat(262_144);
    expect(renderTemplate(parseTemplate(unclosed), {})).toBe(unclosed);

    const big = `${'x'.repeat(1_000_000)}{{end|done}}`;
    expect(renderTemplate(parseTemplate(big), {})).toBe(`${'x'.repeat(1_000_000)}done`);
  });
});

describe('formFields and builtinsUsed', () => {
  it('lists each user name once in order of first use, with the first default given', () => {
    const pieces = parseTemplate(
      '{{b}} {{a|one}} {{b|late}} {{date}} {{clipboard|none}} {{a|two}} {{draft}}',
    );
    expect(formFields(pieces)).toEqual([
      { name: 'b', fallback: 'late' },
      { name: 'a', fallback: 'one' },
    ]);
    expect([...builtinsUsed(pieces)].sort()).toEqual(['clipboard', 'date', 'draft']);
  });
});

describe('renderTemplate', () => {
  const pieces = parseTemplate('Dear {{who|team}}, {{who}} — {{clipboard|(empty)}} \\{{kept}}');

  it.each([
    ['values fill every use of a name', { who: 'Ann', clipboard: 'clip' }, 'Dear Ann, Ann — clip {{kept}}'],
    ['a missing value takes the default, else nothing', {}, 'Dear team, team — (empty) {{kept}}'],
    ['an empty built-in falls back to its default', { who: '', clipboard: '' }, 'Dear ,  — (empty) {{kept}}'],
    [
      'values are inserted as they are, never read as fields',
      { who: '{{x}}$&' },
      'Dear {{x}}$&, {{x}}$& — (empty) {{kept}}',
    ],
  ])('%s', (_label, values, expected) => {
    expect(renderTemplate(pieces, values)).toBe(expected);
  });

  it('does not take names from the object prototype', () => {
    expect(renderTemplate(parseTemplate('{{constructor|c}}{{toString}}'), {})).toBe('c');
  });
});
