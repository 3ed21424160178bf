import { Copy, CornerDownLeft, Pin, Send, TextCursorInput, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { IconButton } from '../shared';
import { cardTitle, hasOwnTitle } from './itemRules';

export interface ItemCardProps {
  /** The parked draft's or favourite's id, for finding the card in the list. */
  id: string;
  title: string;
  content: string;
  grip: ReactNode;
  /** A parked draft's pin; absent for favourites. */
  pinned?: boolean;
  highlighted?: boolean;
  onOpen: () => void;
  /** The hover buttons, right-aligned. */
  actions: ReactNode;
}

/** One parked draft or favourite: grip, pin mark, the title that opens the editor, hover buttons. */
export function ItemCard({ id, title, content, grip, pinned, highlighted, onOpen, actions }: ItemCardProps) {
  const shown = cardTitle(title, content);
  const classes = ['side-card'];
  if (highlighted) classes.push('side-card--highlighted');
  return (
    <div className={classes.join(' ')} data-item-id={id}>
      {grip}
      {pinned ? (
        <span className="side-card-pin" role="img" aria-label="已置顶">
          <Pin size={12} fill="currentColor" aria-hidden="true" />
        </span>
      ) : null}
      <button
        type="button"
        className={hasOwnTitle(title) ? 'side-card-title' : 'side-card-title side-card-title--derived'}
        title={shown}
        onClick={onOpen}
      >
        {shown}
      </button>
      <div className="side-card-actions">{actions}</div>
    </div>
  );
}

export interface ParkedActionsProps {
  pinned: boolean;
  onTogglePin: () => void;
  onBackfill: () => void;
  onSend: () => void;
  onDelete: () => void;
}

export function ParkedCardActions({ pinned, onTogglePin, onBackfill, onSend, onDelete }: ParkedActionsProps) {
  return (
    <>
      <IconButton
        label={pinned ? '取消置顶' : '置顶'}
        active={pinned}
        icon={<Pin size={14} fill={pinned ? 'currentColor' : 'none'} />}
        onClick={onTogglePin}
      />
      <IconButton label="回填到输入框" icon={<CornerDownLeft size={14} />} onClick={onBackfill} />
      <IconButton label="转为发送" icon={<Send size={14} />} onClick={onSend} />
      <IconButton label="删除" danger icon={<Trash2 size={14} />} onClick={onDelete} />
    </>
  );
}

export interface FavoriteActionsProps {
  /** Inserting needs a composer, so an active conversation. */
  canInsert: boolean;
  onInsert: () => void;
  onCopy: () => void;
  onDelete: () => void;
}

export function FavoriteCardActions({ canInsert, onInsert, onCopy, onDelete }: FavoriteActionsProps) {
  return (
    <>
      <IconButton
        label="插入到输入框"
        icon={<TextCursorInput size={14} />}
        onClick={onInsert}
        disabled={!canInsert}
      />
      <IconButton label="复制正文" icon={<Copy size={14} />} onClick={onCopy} />
      <IconButton label="删除" danger icon={<Trash2 size={14} />} onClick={onDelete} />
    </>
  );
}
