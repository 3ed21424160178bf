import { PanelLeftClose, Plus, Search, Settings, X } from 'lucide-react';
import { type KeyboardEvent as ReactKeyboardEvent, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { listsOnlyHead, useActions, useApp, useWorkbench } from '../../app';
import type { Conversation } from '../../store';
import { AccountArea } from '../account/AccountArea';
import { ProductLogo } from '../layout/ProductLogo';
import { ConfirmDialog, IconButton, LAYER_ATTR } from '../shared';
import { SEARCH_REQUEST_EVENT } from '../shortcuts';
import { ConversationZones } from './ConversationZones';
import { SearchResults } from './SearchResults';
import { splitZones } from './zones';
import './list.css';

export const DELETE_FAILED = '删除失败，请重试';

export function deleteConfirmText(title: string): string {
  return `永久删除「${title}」及其草稿、消息和挂起内容？本地内容立即删除，云端副本将同时删除；离线时会在联网后重试，不可恢复。若只想隐藏，请使用归档。`;
}

export interface ConversationListPaneProps {
  onOpenSettings: () => void;
  /** Wide layout only: hides the pane. */
  onHide?: () => void;
  /** Narrow layout only: closes the drawer after a conversation was chosen. */
  onAfterSelect?: () => void;
}

/** The left pane: the conversations in two zones around the focus line, and the search over everything. */
export function ConversationListPane({ onOpenSettings, onHide, onAfterSelect }: ConversationListPaneProps) {
  const app = useApp();
  const workbench = useActions();
  const conversations = useWorkbench((s) => s.conversations);
  const activeId = useWorkbench((s) => s.activeId);
  const search = useWorkbench((s) => s.search);
  const showAccount = useWorkbench((s) => s.settings.showAccount);
  const zones = useMemo(() => splitZones(conversations), [conversations]);
  const listedCount = zones.above.length + zones.below.length;
  const onlyHead = useWorkbench(listsOnlyHead);

  // A search still in effect (the other layout's pane had it open) shows its box, so it can be closed.
  const [searchOpen, setSearchOpen] = useState(() => workbench.getState().search !== '');
  // Bumped by every search request so the field is focused (and its text selected) each time;
  // holds the search text at the request.
  const [focusRequest, setFocusRequest] = useState({ seq: 0, text: '' });
  const [pendingDelete, setPendingDelete] = useState<Conversation | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const searchButton = useRef<HTMLButtonElement>(null);
  // What had focus when the box opened: Escape in the box gives focus back to it.
  const opener = useRef<Element | null>(null);

  // The box opens and takes focus while the shortcut's key event is still being handled: keys
  // typed right after it, before a scheduled render would have come, land in the box instead of
  // nowhere. Listening from the layout phase leaves no gap after the pane is first drawn.
  useLayoutEffect(() => {
    const onRequest = () => {
      // A request while the box is open keeps the opener of the box.
      if (!field.current) opener.current = document.activeElement;
      flushSync(() => {
        setSearchOpen(true);
        setFocusRequest((r) => ({ seq: r.seq + 1, text: workbench.getState().search }));
      });
    };
    window.addEventListener(SEARCH_REQUEST_EVENT, onRequest);
    return () => window.removeEventListener(SEARCH_REQUEST_EVENT, onRequest);
  }, [workbench]);

  useLayoutEffect(() => {
    if (focusRequest.seq === 0) return;
    const focusedBefore = document.activeElement;
    const focusField = (): boolean => {
      const input = field.current;
      if (!input) return false;
      input.focus();
      if (document.activeElement !== input) return false;
      // Typing that came in meanwhile (the box was focused on opening) must not be selected away.
      if (input.value === focusRequest.text) input.select();
      return true;
    };
    if (focusField()) return;
    // A pane that is still hidden (its setting being stored) cannot take focus yet: try again each
    // frame for a second, unless focus has gone somewhere else meanwhile.
    let frame = 0;
    let frames = 0;
    const retry = () => {
      const now = document.activeElement;
      if (now !== focusedBefore && now !== document.body) return;
      if (focusField() || ++frames >= 60) return;
      frame = requestAnimationFrame(retry);
    };
    frame = requestAnimationFrame(retry);
    return () => cancelAnimationFrame(frame);
  }, [focusRequest]);

  const closeSearch = () => {
    workbench.setSearch('');
    setSearchOpen(false);
    opener.current = null;
  };

  const openSearch = () => {
    opener.current = document.activeElement;
    setSearchOpen(true);
  };

  // Escape in the box closes it and gives focus back to what had it before the box opened (the
  // "搜索" button when that is gone). A layer drawn over the box (a dialog, a row menu) takes the
  // press instead. When the opener lies outside the layer holding the box (Ctrl+F from the composer
  // opened the narrow layout's drawer), the press goes on so that layer closes too.
  const onFieldKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Escape' || event.nativeEvent.isComposing || event.defaultPrevented) return;
    const input = event.currentTarget;
    const layers = document.querySelectorAll(`[${LAYER_ATTR}="open"]`);
    const layer = layers.length > 0 ? layers[layers.length - 1] : null;
    if (layer && !layer.contains(input)) return;
    const previous = opener.current;
    const back =
      previous instanceof HTMLElement &&
      previous.isConnected &&
      previous !== document.body &&
      previous !== input
        ? previous
        : null;
    back?.focus();
    // An opener that cannot take focus now (in a pane that turned inert) counts as gone.
    if (!back || document.activeElement !== back) searchButton.current?.focus();
    closeSearch();
    if (!layer || layer.contains(document.activeElement)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };

  const query = search.trim();

  return (
    <div className="list-pane">
      <header className="list-header">
        <ProductLogo compact />
        {onHide && <IconButton label="隐藏左栏" icon={<PanelLeftClose size={16} />} onClick={onHide} />}
      </header>

      {searchOpen && (
        <div className="list-search">
          <Search size={14} className="list-search-icon" aria-hidden="true" />
          <input
            ref={field}
            className="list-search-field"
            type="text"
            aria-label="搜索全部对话"
            placeholder="搜索全部对话"
            value={search}
            // biome-ignore lint/a11y/noAutofocus: the box opens to be typed into
            autoFocus
            onChange={(event) => workbench.setSearch(event.target.value)}
            onKeyDown={onFieldKeyDown}
          />
          <button
            type="button"
            className="list-search-close"
            aria-label="关闭搜索"
            title="关闭搜索"
            onClick={closeSearch}
          >
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      )}

      <div className="list-scroll">
        {query !== '' ? (
          <SearchResults
            query={query}
            listedCount={onlyHead ? null : listedCount}
            onAfterSelect={onAfterSelect}
          />
        ) : listedCount === 0 ? (
          <p className="list-empty">暂无对话，点击下方新建</p>
        ) : (
          <ConversationZones
            zones={zones}
            activeId={activeId}
            onAfterSelect={onAfterSelect}
            onRequestDelete={setPendingDelete}
          />
        )}
      </div>

      {showAccount && (
        <div className="list-account" data-slot="account">
          <AccountArea
            actions={app.account}
            showToast={(message, type) => workbench.showToast(message, type)}
          />
        </div>
      )}

      <nav className="list-bar" aria-label="对话列表操作">
        <IconButton
          label="新建"
          icon={<Plus size={18} />}
          onClick={() => void workbench.createConversation()}
        />
        <IconButton
          ref={searchButton}
          label="搜索"
          // The search key is fixed, not one of the configurable shortcuts, so only the tooltip
          // can tell the user it exists; the accessible name stays the button's plain label.
          title="搜索（Ctrl+F）"
          icon={<Search size={17} />}
          className={searchOpen ? 'list-bar-on' : undefined}
          aria-pressed={searchOpen}
          onClick={() => (searchOpen ? closeSearch() : openSearch())}
        />
        <IconButton label="设置" icon={<Settings size={17} />} onClick={onOpenSettings} />
      </nav>

      <ConfirmDialog
        open={pendingDelete !== null}
        title="删除对话"
        message={pendingDelete ? deleteConfirmText(pendingDelete.title) : ''}
        confirmLabel="永久删除"
        onCancel={() => setPendingDelete(null)}
        onConfirm={() => {
          const target = pendingDelete;
          setPendingDelete(null);
          if (target)
            workbench.deleteConversation(target.id).catch(() => workbench.showToast(DELETE_FAILED, 'error'));
        }}
      />
    </div>
  );
}
