import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { Archive, ArrowDown, ArrowUp, Ellipsis, Palette, Pencil, Trash2 } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { useActions } from '../../app';
import type { Conversation } from '../../store';
import { CONVERSATION_COLORS, conversationColorValue } from '../../store';
import { IconButton } from '../shared';
import { type MenuPlacement, RowMenu, type RowMenuItem } from './RowMenu';

export const ARCHIVE_FAILED = '归档失败，请重试';

export interface ConversationRowProps {
  conversation: Conversation;
  active: boolean;
  /** Tells the windowed list which element this row is, so its height is measured. */
  register?: (id: string, el: HTMLElement | null) => void;
  onAfterSelect?: () => void;
  onRequestDelete: (conversation: Conversation) => void;
}

const stopDrag = (event: React.PointerEvent) => event.stopPropagation();

/** One conversation: colour dot, title (renamed in place), menu, colour picker; dragged as a whole. */
export function ConversationRow({
  conversation,
  active,
  register,
  onAfterSelect,
  onRequestDelete,
}: ConversationRowProps) {
  const workbench = useActions();
  const { id, title, color } = conversation;
  const [renaming, setRenaming] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [menu, setMenu] = useState<MenuPlacement | null>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  const { setNodeRef, listeners, transform, transition, isDragging } = useSortable({ id });
  const itemRef = useCallback(
    (el: HTMLDivElement | null) => {
      setNodeRef(el);
      register?.(id, el);
    },
    [id, register, setNodeRef],
  );

  const items: RowMenuItem[] = [
    { label: '重命名', icon: <Pencil size={14} />, onChoose: () => setRenaming(true) },
    { label: '颜色…', icon: <Palette size={14} />, onChoose: () => setPickerOpen((open) => !open) },
    { label: '上移', icon: <ArrowUp size={14} />, onChoose: () => void workbench.moveConversation(id, 'up') },
    {
      label: '下移',
      icon: <ArrowDown size={14} />,
      onChoose: () => void workbench.moveConversation(id, 'down'),
    },
    {
      label: '归档',
      icon: <Archive size={14} />,
      onChoose: () => {
        workbench.setConversationArchived(id, true).catch(() => workbench.showToast(ARCHIVE_FAILED, 'error'));
      },
    },
    {
      label: '删除',
      icon: <Trash2 size={14} />,
      danger: true,
      onChoose: () => onRequestDelete(conversation),
    },
  ];

  const classes = ['conv-row'];
  if (active) classes.push('conv-row--active');
  if (isDragging) classes.push('conv-row--dragging');
  if (menu) classes.push('conv-row--menu');

  return (
    <div
      ref={itemRef}
      className="conv-item"
      style={{ transform: CSS.Translate.toString(transform), transition }}
      data-conversation-id={id}
    >
      {/* biome-ignore lint/a11y/noStaticElementInteractions: the row is dragged by pointer; the menu button and the title carry the keyboard */}
      <div
        className={classes.join(' ')}
        {...listeners}
        onContextMenu={(event) => {
          if (renaming) return;
          event.preventDefault();
          setMenu({ kind: 'pointer', x: event.clientX, y: event.clientY });
        }}
      >
        <span className="conv-dot" style={{ background: conversationColorValue(color) }} aria-hidden="true" />
        {renaming ? (
          <RenameField
            title={title}
            onDone={(next) => {
              setRenaming(false);
              finishRename(title, next, (renamed) => void workbench.renameConversation(id, renamed));
            }}
          />
        ) : (
          <button
            type="button"
            className="conv-title"
            aria-current={active ? 'true' : undefined}
            title={title}
            onClick={() => {
              void workbench.selectConversation(id);
              onAfterSelect?.();
            }}
            onDoubleClick={() => setRenaming(true)}
          >
            {title}
          </button>
        )}
        <IconButton
          ref={menuButton}
          className="conv-more"
          label="更多操作"
          icon={<Ellipsis size={16} />}
          aria-haspopup="menu"
          aria-expanded={menu !== null}
          onPointerDown={stopDrag}
          onClick={() =>
            setMenu((open) =>
              open
                ? null
                : { kind: 'button', anchor: menuButton.current?.getBoundingClientRect() ?? new DOMRect() },
            )
          }
        />
      </div>
      {pickerOpen && (
        <ColorPicker
          current={color}
          onPick={(key) => {
            setPickerOpen(false);
            void workbench.setConversationColor(id, key);
          }}
        />
      )}
      {menu && <RowMenu placement={menu} items={items} onClose={() => setMenu(null)} trigger={menuButton} />}
    </div>
  );
}

/** Stores a new title only when, trimmed, it is not empty and differs from the old one. */
function finishRename(oldTitle: string, next: string | null, rename: (title: string) => void) {
  const trimmed = next?.trim() ?? '';
  if (trimmed !== '' && trimmed !== oldTitle) rename(trimmed);
}

function RenameField({ title, onDone }: { title: string; onDone: (next: string | null) => void }) {
  const [value, setValue] = useState(title);
  const done = useRef(false);
  const finish = (next: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(next);
  };
  return (
    <input
      className="conv-rename"
      aria-label="重命名对话"
      value={value}
      // biome-ignore lint/a11y/noAutofocus: renaming was asked for; the field must take the typing
      autoFocus
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setValue(event.target.value)}
      onPointerDown={stopDrag}
      onKeyDown={(event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(value);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          finish(null);
        }
      }}
      onBlur={() => finish(value)}
    />
  );
}

function ColorPicker({ current, onPick }: { current: string; onPick: (key: string) => void }) {
  return (
    // A press here must not start a drag of the row.
    <div className="conv-colors" onPointerDown={stopDrag}>
      {CONVERSATION_COLORS.map((c) => (
        <button
          key={c.key || 'none'}
          type="button"
          className={c.key === current ? 'conv-swatch conv-swatch--current' : 'conv-swatch'}
          style={c.key === '' ? undefined : { background: c.color }}
          title={c.label}
          aria-label={c.label}
          aria-pressed={c.key === current}
          onClick={() => onPick(c.key)}
        >
          {c.key === '' ? '∅' : null}
        </button>
      ))}
    </div>
  );
}
