/** How a message text folds: the summary shown while folded and whether there is more to show. */
export interface Fold {
  /** Whether the text has more than its summary (the card can be expanded). */
  long: boolean;
  /** The summary is one heading line, rendered as Markdown. */
  heading: boolean;
  /** The heading line, or the first two lines joined by a line break. */
  summary: string;
}

const HEADING_LINE = /^#{1,6}[ \t]/;

function isBlank(line: string): boolean {
  return line.trim() === '';
}

/**
 * The first heading line, when there is one, is the summary and everything else must be blank
 * for the text to count as short; otherwise the first two lines are the summary and every later
 * line must be blank.
 */
export function foldMessage(content: string): Fold {
  const lines = content.split(/\r\n|\r|\n/);
  const headingAt = lines.findIndex((line) => HEADING_LINE.test(line));
  if (headingAt >= 0) {
    return {
      heading: true,
      summary: lines[headingAt],
      long: lines.some((line, i) => i !== headingAt && !isBlank(line)),
    };
  }
  return {
    heading: false,
    summary: lines.slice(0, 2).join('\n'),
    long: lines.slice(2).some((line) => !isBlank(line)),
  };
}

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

/** Local time as «2025-01-31 09:05:07». */
export function formatSentAt(ms: number): string {
  const d = new Date(ms);
  const date = `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
  return `${date} ${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`;
}
