import './shared.css';

export interface TextSegment {
  text: string;
  marked: boolean;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * Splits `text` into plain and marked pieces: every occurrence of the trimmed
 * query, found without regard to case from the start, never overlapping.
 */
export function highlightSegments(text: string, query: string): TextSegment[] {
  const needle = query.trim();
  if (!needle || !text) return text ? [{ text, marked: false }] : [];
  // A case-insensitive regular expression keeps offsets in the original text
  // (lower-casing both sides could change lengths for some characters).
  const re = new RegExp(escapeRegExp(needle), 'giu');
  const out: TextSegment[] = [];
  let last = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > last) out.push({ text: text.slice(last, m.index), marked: false });
    out.push({ text: m[0], marked: true });
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push({ text: text.slice(last), marked: false });
  return out;
}

export interface HighlightedTextProps {
  text: string;
  query: string;
  className?: string;
}

/** Shows `text` with every occurrence of `query` marked. */
export function HighlightedText({ text, query, className }: HighlightedTextProps) {
  return (
    <span className={className}>
      {highlightSegments(text, query).map((seg, i) =>
        seg.marked ? (
          // biome-ignore lint/suspicious/noArrayIndexKey: segments have no identity beyond their place
          <mark key={i} className="k-hl">
            {seg.text}
          </mark>
        ) : (
          seg.text
        ),
      )}
    </span>
  );
}
