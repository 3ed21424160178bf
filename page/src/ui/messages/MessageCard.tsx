import { ChevronDown, ChevronUp, Copy, CornerDownLeft, Star, Trash2 } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { useActions } from '../../app';
import type { Message } from '../../store';
import { HighlightedText, IconButton } from '../shared';
import { foldMessage, formatSentAt } from './fold';
import { MessageMarkdown } from './MessageMarkdown';

export interface MessageCardProps {
  message: Message;
  grip: ReactNode;
  expanded: boolean;
  /** The search hit: plain text with the query marked, never folded. */
  highlighted: boolean;
  highlightQuery: string;
  /** Plays the highlight flash. */
  flashing: boolean;
  onToggle: (id: string) => void;
  onAskDelete: (id: string) => void;
  onFlashEnd?: () => void;
}

/** The machine-readable form of a send time; none for a record without a valid one. */
function machineTime(ms: number): string | undefined {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString();
}

/** A click that selected text or followed a link is not a request to fold or unfold. */
function isToggleClick(event: MouseEvent<HTMLElement>): boolean {
  if ((event.target as HTMLElement).closest('a, button, input')) return false;
  const selection = window.getSelection();
  return !selection || selection.isCollapsed;
}

export function MessageCard({
  message,
  grip,
  expanded,
  highlighted,
  highlightQuery,
  flashing,
  onToggle,
  onAskDelete,
  onFlashEnd,
}: MessageCardProps) {
  const workbench = useActions();
  const { id, content, starred } = message;
  const fold = foldMessage(content);
  const foldable = !highlighted && fold.long;
  const idPrefix = `msg-${id}-`;

  let body: ReactNode;
  if (highlighted) {
    body = <HighlightedText className="msg-plain" text={content} query={highlightQuery} />;
  } else if (!fold.long || expanded) {
    body = <MessageMarkdown text={content} idPrefix={idPrefix} />;
  } else if (fold.heading) {
    body = <MessageMarkdown text={fold.summary} idPrefix={idPrefix} />;
  } else {
    body = <div className="msg-summary">{fold.summary}</div>;
  }

  const classes = ['msg-card'];
  if (highlighted) classes.push('msg-card--highlighted');
  if (flashing) classes.push('msg-card--flash');

  return (
    <article
      className={classes.join(' ')}
      data-message-id={id}
      onAnimationEnd={(event) => {
        if (event.animationName === 'msg-flash') onFlashEnd?.();
      }}
    >
      <div className="msg-card-grip">{grip}</div>
      <div className="msg-card-main">
        {foldable ? (
          <>
            {/* biome-ignore lint/a11y/useKeyWithClickEvents: a pointer shortcut; the label below is the keyboard's button */}
            {/* biome-ignore lint/a11y/noStaticElementInteractions: as above */}
            <div
              className="msg-card-content msg-card-content--foldable"
              onClick={(event) => {
                if (isToggleClick(event)) onToggle(id);
              }}
            >
              {body}
            </div>
            <button
              type="button"
              className="msg-fold-label"
              aria-expanded={expanded}
              onClick={() => onToggle(id)}
            >
              {expanded ? '收起 ' : '展开 '}
              {expanded ? (
                <ChevronUp size={12} aria-hidden="true" />
              ) : (
                <ChevronDown size={12} aria-hidden="true" />
              )}
            </button>
          </>
        ) : (
          <div className="msg-card-content">{body}</div>
        )}
        <div className="msg-card-footer">
          <time className="msg-time" dateTime={machineTime(message.createdAt)}>
            {formatSentAt(message.createdAt)}
          </time>
          <div className="msg-card-actions">
            <IconButton
              label={starred ? '取消收藏' : '收藏'}
              className={starred ? 'msg-star--on' : undefined}
              aria-pressed={starred}
              icon={<Star size={15} fill={starred ? 'currentColor' : 'none'} aria-hidden="true" />}
              onClick={() => void workbench.toggleStarMessage(id)}
            />
            <IconButton
              label="回填到输入框"
              icon={<CornerDownLeft size={15} aria-hidden="true" />}
              onClick={() => void workbench.backfillMessage(id)}
            />
            <IconButton
              label="复制（含固定内容）"
              icon={<Copy size={15} aria-hidden="true" />}
              onClick={() => void workbench.copyMessage(id)}
            />
            <IconButton
              label="删除"
              danger
              icon={<Trash2 size={15} aria-hidden="true" />}
              onClick={() => onAskDelete(id)}
            />
          </div>
        </div>
      </div>
    </article>
  );
}
