import {
  type AnchorHTMLAttributes,
  type ImgHTMLAttributes,
  type MouseEvent,
  memo,
  type ReactElement,
  useMemo,
} from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';

/**
 * Raw HTML reaches the renderer as text (react-markdown turns `raw` nodes into text when no HTML
 * plugin is installed) and its default address filter empties every link and image address whose
 * scheme is not http, https, irc, ircs, mailto or xmpp. Nothing here may loosen either.
 */
const plugins = [remarkGfm];

function jumpWithinPage(event: MouseEvent<HTMLAnchorElement>, href: string) {
  // Footnote references point at their note in the same card: scroll there instead of
  // touching the page address.
  event.preventDefault();
  let id = href.slice(1);
  try {
    id = decodeURIComponent(id);
  } catch {
    // keep the raw fragment
  }
  document.getElementById(id)?.scrollIntoView({ block: 'center' });
}

function Link({
  node: _node,
  href,
  children,
  ...rest
}: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown }) {
  // An address the filter emptied is dropped: an empty one would reopen this page when clicked.
  if (!href) return <a {...rest}>{children}</a>;
  if (href.startsWith('#')) {
    return (
      <a {...rest} href={href} onClick={(event) => jumpWithinPage(event, href)}>
        {children}
      </a>
    );
  }
  // Outside the page, in a window that can neither reach back to this page nor learn its address.
  return (
    <a {...rest} href={href} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}

function Image({ node: _node, src, alt, ...rest }: ImgHTMLAttributes<HTMLImageElement> & { node?: unknown }) {
  // Same for images: an empty source would fetch this page again.
  return <img {...rest} src={src || undefined} alt={alt ?? ''} />;
}

const components: Components = { a: Link, img: Image };

export interface MessageMarkdownProps {
  text: string;
  /** Prefix for the ids the renderer makes (footnotes), unique per message. */
  idPrefix: string;
}

/** Rendered messages kept for cards that come back into view (scrolling, a search highlight ending). */
export const RENDER_CACHE_LIMIT = 400;
const rendered = new Map<string, ReactElement>();

function renderMarkdown(text: string, idPrefix: string): ReactElement {
  const key = `${idPrefix}\u0000${text}`;
  const hit = rendered.get(key);
  if (hit) {
    // Most recently used last, so the oldest entry is the one dropped.
    rendered.delete(key);
    rendered.set(key, hit);
    return hit;
  }
  // The synchronous renderer has no hooks: called directly, it turns the text into elements once.
  const element = ReactMarkdown({
    children: text,
    remarkPlugins: plugins,
    remarkRehypeOptions: { clobberPrefix: idPrefix },
    components,
  });
  rendered.set(key, element);
  if (rendered.size > RENDER_CACHE_LIMIT) {
    const oldest = rendered.keys().next().value;
    if (oldest !== undefined) rendered.delete(oldest);
  }
  return element;
}

/** A message rendered as Markdown; the text is turned into elements again only when it changes. */
export const MessageMarkdown = memo(function MessageMarkdown({ text, idPrefix }: MessageMarkdownProps) {
  const content = useMemo(() => renderMarkdown(text, idPrefix), [text, idPrefix]);
  return <div className="msg-md">{content}</div>;
});
