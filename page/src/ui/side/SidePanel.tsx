import { PanelRightClose, Plus } from 'lucide-react';
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { useActions, useApp, useWorkbench } from '../../app';
import type { Favorite, ParkedItem } from '../../store';
import { Button, ConfirmDialog, IconButton, SortableList } from '../shared';
import { nextFrame } from '../shared/focus';
import { FixedPoolDialog } from './FixedPoolDialog';
import { FavoriteCardActions, ItemCard, ParkedCardActions } from './ItemCard';
import { ItemEditorDialog } from './ItemEditorDialog';
import type { EditorTarget } from './itemEditor';
import { favoriteDeleteMessage } from './itemRules';
import './side.css';

export type SideTab = 'parked' | 'favorites';

/** How long a parked draft found through the search stays highlighted. */
export const PARKED_HIGHLIGHT_MS = 1600;

export interface SidePanelProps {
  /** Wide layout only: hides the pane. */
  onHide?: () => void;
}

/** The sortable cards of one tab, in the order given. */
function CardList<T extends { id: string }>({
  items,
  onReorder,
  renderCard,
}: {
  items: readonly T[];
  onReorder: (ids: string[]) => void;
  renderCard: (item: T, grip: ReactNode) => ReactNode;
}) {
  const byId = new Map(items.map((item) => [item.id, item]));
  return (
    <SortableList
      className="side-list"
      ids={items.map((item) => item.id)}
      onReorder={onReorder}
      renderItem={(id, grip) => {
        const item = byId.get(id);
        return item ? renderCard(item, grip) : null;
      }}
    />
  );
}

/** Centres `child` vertically in the scrolling `container`, moving nothing else in the page. */
function centreIn(container: HTMLElement, child: HTMLElement): void {
  const box = container.getBoundingClientRect();
  const item = child.getBoundingClientRect();
  container.scrollTop += item.top + item.height / 2 - (box.top + box.height / 2);
}

/** The right pane: the active conversation's parked drafts and the favourites. */
export function SidePanel({ onHide }: SidePanelProps) {
  const workbench = useActions();
  const { templates } = useApp();
  const parked = useWorkbench((s) => s.parked);
  const favorites = useWorkbench((s) => s.favorites);
  const activeId = useWorkbench((s) => s.activeId);
  const dbEpoch = useWorkbench((s) => s.dbEpoch);
  const pendingScroll = useWorkbench((s) => s.pendingScroll);

  const [tab, setTab] = useState<SideTab>('parked');
  const [editor, setEditor] = useState<{ target: EditorTarget; opening: number } | null>(null);
  const [parkedToDelete, setParkedToDelete] = useState<ParkedItem | null>(null);
  const [favoriteToDelete, setFavoriteToDelete] = useState<Favorite | null>(null);
  const [highlightedId, setHighlightedId] = useState<string | null>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const openings = useRef(0);
  const highlightTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // Another account's database is showing: nothing opened for the old one may stay open.
  const seenEpoch = useRef(dbEpoch);
  useEffect(() => {
    if (seenEpoch.current === dbEpoch) return;
    seenEpoch.current = dbEpoch;
    setEditor(null);
    setParkedToDelete(null);
    setFavoriteToDelete(null);
  }, [dbEpoch]);

  const parkedTarget = pendingScroll && 'parkedId' in pendingScroll ? pendingScroll.parkedId : null;

  useEffect(() => {
    if (parkedTarget !== null) setTab('parked');
  }, [parkedTarget]);

  useEffect(() => {
    if (parkedTarget === null || tab !== 'parked') return;
    return nextFrame(() => {
      const body = bodyRef.current;
      const card = body
        ? Array.from(body.querySelectorAll<HTMLElement>('[data-item-id]')).find(
            (el) => el.dataset.itemId === parkedTarget,
          )
        : undefined;
      if (body && card) {
        centreIn(body, card);
        setHighlightedId(parkedTarget);
        if (highlightTimer.current) clearTimeout(highlightTimer.current);
        highlightTimer.current = setTimeout(() => {
          highlightTimer.current = null;
          setHighlightedId(null);
        }, PARKED_HIGHLIGHT_MS);
      }
      workbench.consumePendingScroll();
    });
  }, [parkedTarget, tab, workbench]);

  useEffect(
    () => () => {
      if (highlightTimer.current) clearTimeout(highlightTimer.current);
    },
    [],
  );

  const openEditor = (target: EditorTarget) => {
    openings.current += 1;
    setEditor({ target, opening: openings.current });
  };

  const openNew = () => {
    if (tab === 'parked') {
      if (activeId === null) return;
      openEditor({ kind: 'new-parked', snapshot: { conversationId: activeId, dbEpoch } });
    } else {
      openEditor({ kind: 'new-favorite', snapshot: { dbEpoch } });
    }
  };

  const count = tab === 'parked' ? parked.length : favorites.length;

  /** A card of either tab: it opens the editor on its own fields; the actions differ. */
  const card = (
    item: ParkedItem | Favorite,
    grip: ReactNode,
    edit: EditorTarget,
    actions: ReactNode,
    extra: { pinned?: boolean; highlighted?: boolean } = {},
  ) => (
    <ItemCard
      id={item.id}
      title={item.title}
      content={item.content}
      grip={grip}
      onOpen={() => openEditor(edit)}
      actions={actions}
      {...extra}
    />
  );

  let list: ReactNode;
  if (tab === 'parked') {
    if (activeId === null) list = <p className="side-empty">选择对话后可新增挂起</p>;
    else if (parked.length === 0) list = <p className="side-empty">把不确定的灵感挂起在这里，稍后再决定。</p>;
    else
      list = (
        <CardList
          items={parked}
          onReorder={(ids) => void workbench.reorderParked(ids)}
          renderCard={(item, grip) =>
            card(
              item,
              grip,
              {
                kind: 'edit-parked',
                id: item.id,
                title: item.title ?? '',
                content: item.content,
                conversationId: item.conversationId,
                dbEpoch,
              },
              <ParkedCardActions
                pinned={item.pinned}
                onTogglePin={() => void workbench.togglePinParked(item.id)}
                onBackfill={() => void workbench.backfillParked(item.id)}
                onSend={() => void workbench.convertParkedToSend(item.id)}
                onDelete={() => setParkedToDelete(item)}
              />,
              { pinned: item.pinned, highlighted: highlightedId === item.id },
            )
          }
        />
      );
  } else if (favorites.length === 0) {
    list = <p className="side-empty">收藏夹为空。新增常用内容，随取随用。</p>;
  } else {
    list = (
      <CardList
        items={favorites}
        onReorder={(ids) => void workbench.reorderFavorites(ids)}
        renderCard={(item, grip) =>
          card(
            item,
            grip,
            {
              kind: 'edit-favorite',
              id: item.id,
              title: item.title ?? '',
              content: item.content,
              template: item.template === true,
              dbEpoch,
            },
            <FavoriteCardActions
              canInsert={activeId !== null}
              onInsert={() => void templates.insertFavorite(item.id)}
              onCopy={() => void templates.copyFavorite(item.id)}
              onDelete={() => setFavoriteToDelete(item)}
            />,
          )
        }
      />
    );
  }

  return (
    <div className="side-panel">
      <div className="side-header">
        {onHide ? (
          <IconButton label="隐藏右栏" icon={<PanelRightClose size={16} />} onClick={onHide} />
        ) : null}
        <div className="side-tabs" role="tablist" aria-label="右栏内容切换">
          {(
            [
              ['parked', '挂起'],
              ['favorites', '收藏'],
            ] as const
          ).map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              className={tab === key ? 'side-tab side-tab--current' : 'side-tab'}
              onClick={() => setTab(key)}
            >
              {label}
            </button>
          ))}
        </div>
        <span className="side-count" title={tab === 'parked' ? '挂起数量' : '收藏数量'}>
          {count}
        </span>
      </div>
      <div className="side-body" ref={bodyRef}>
        <Button
          variant="subtle"
          size="sm"
          className="side-new"
          icon={<Plus size={14} aria-hidden="true" />}
          disabled={tab === 'parked' && activeId === null}
          onClick={openNew}
        >
          新增
        </Button>
        {list}
      </div>

      {editor ? (
        <ItemEditorDialog key={editor.opening} target={editor.target} onClose={() => setEditor(null)} />
      ) : null}
      <ConfirmDialog
        open={parkedToDelete !== null}
        title="删除挂起项"
        message="确定删除这条挂起草稿？不可恢复。"
        onConfirm={() => {
          if (parkedToDelete) void workbench.deleteParked(parkedToDelete.id);
          setParkedToDelete(null);
        }}
        onCancel={() => setParkedToDelete(null)}
      />
      <ConfirmDialog
        open={favoriteToDelete !== null}
        title="删除收藏"
        message={favoriteToDelete ? favoriteDeleteMessage(favoriteToDelete.title ?? '') : undefined}
        onConfirm={() => {
          if (favoriteToDelete) void workbench.deleteFavorite(favoriteToDelete.id);
          setFavoriteToDelete(null);
        }}
        onCancel={() => setFavoriteToDelete(null)}
      />
      <FixedPoolDialog />
    </div>
  );
}
