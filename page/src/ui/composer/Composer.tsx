import type { EditorView } from '@codemirror/view';
import { Inbox, Maximize2, Minimize2, Send, Sparkles } from 'lucide-react';
import { useCallback, useEffect, useRef } from 'react';
import {
  aiPolishAvailability,
  aiPolishButtonPress,
  aiPolishShortcutPress,
  isReadyToSend,
  useActions,
  useApp,
  usePolish,
  useWorkbench,
} from '../../app';
import { MarkdownEditor, type MarkdownEditorHandle, type MarkdownEditorProps, useFontZoom } from '../editor';
import { Button } from '../shared/Button';
import { displayCombo, matchShortcut } from '../shortcuts';
import { aiButtonTooltip } from './aiAvailability';
import { editorBoxHeight, useComposerHeight } from './composerHeight';
import { FixedContentSelector } from './FixedContentSelector';
import './composer.css';

export interface ComposerProps {
  /** Fill the middle pane (full screen, or message area collapsed). */
  fill: boolean;
}

/**
 * The fresh-draft counter the last composer saw. A composer built after a fresh draft was
 * seeded (the first conversation replaces the empty state) still owes the caret placement.
 */
let seenResetSeq = 0;

/** The composer's editor, showing the active draft; the one part of the composer a keystroke redraws. */
function DraftEditor(props: Omit<MarkdownEditorProps, 'value'>) {
  const draft = useWorkbench((s) => s.draft);
  return <MarkdownEditor {...props} value={draft} />;
}

export function Composer({ fill }: ComposerProps) {
  const workbench = useActions();
  const { startAiPolish } = useApp().polish;
  // Derived flags rather than the draft itself: a keystroke re-renders only `DraftEditor`.
  const canSend = useWorkbench((s) => isReadyToSend(s.draft, s.activeId));
  const availability = useWorkbench((s) => aiPolishAvailability(s.settings.aiKeyVerified, s.draft));
  const activeId = useWorkbench((s) => s.activeId);
  const draftResetSeq = useWorkbench((s) => s.draftResetSeq);
  const fullscreen = useWorkbench((s) => s.fullscreen);
  const settings = useWorkbench((s) => s.settings);
  const polishing = usePolish((s) => s.promptPolishSession?.status === 'polishing');
  const root = useRef<HTMLDivElement>(null);
  const editor = useRef<MarkdownEditorHandle>(null);
  const { templates } = useApp();

  // Text from the side panel or the picker goes in as typing would: one undoable change at the
  // caret (or over the selection), reported like a keystroke, so the draft save follows as usual.
  useEffect(
    () =>
      templates.setComposerInsert((text, mode) => {
        const view = editor.current?.view;
        if (!view) return;
        const { from, to } =
          mode === 'whole' ? { from: 0, to: view.state.doc.length } : view.state.selection.main;
        view.dispatch({
          changes: { from, to, insert: text },
          selection: { anchor: from + text.length },
          scrollIntoView: true,
          userEvent: 'input.type',
        });
        editor.current?.focus();
      }),
    [templates],
  );

  useEffect(() => {
    if (draftResetSeq !== 0 && draftResetSeq !== seenResetSeq) {
      const text = workbench.getState().draft;
      const firstLineEnd = text.indexOf('\n') === -1 ? text.length : text.indexOf('\n');
      editor.current?.setCursor(firstLineEnd);
    }
    seenResetSeq = draftResetSeq;
  }, [draftResetSeq, workbench]);

  const { fontSize, onFontZoom } = useFontZoom(settings.editorFontSize, (size) => {
    return workbench.updateSettings({ editorFontSize: size });
  });
  const paneHeight = useCallback(() => root.current?.parentElement?.getBoundingClientRect().height ?? 0, []);
  const { height, startDrag } = useComposerHeight(
    settings.inputHeight,
    (h) => workbench.updateSettings({ inputHeight: h }),
    paneHeight,
  );

  const aiShortcut = displayCombo(settings.aiOptimizeShortcut);

  const onKeyDown = useCallback(
    (event: KeyboardEvent, _view: EditorView) => {
      const s = workbench.getState();
      const ready = isReadyToSend(s.draft, s.activeId);
      if (matchShortcut(event, s.settings.sendShortcut)) {
        if (ready) void workbench.sendMessage();
        return true;
      }
      if (matchShortcut(event, s.settings.parkShortcut)) {
        if (ready) void workbench.parkDraft();
        return true;
      }
      if (matchShortcut(event, s.settings.aiOptimizeShortcut)) {
        const outcome = aiPolishShortcutPress(s.draft, s.settings.aiKeyVerified);
        if (outcome.kind === 'toast') workbench.showToast(outcome.message, outcome.type);
        else startAiPolish();
        return true;
      }
      return false;
    },
    [workbench, startAiPolish],
  );

  function onAiClick() {
    const outcome = aiPolishButtonPress(workbench.getState().draft, settings.aiKeyVerified);
    if (outcome.kind === 'toast') workbench.showToast(outcome.message, outcome.type);
    else startAiPolish();
  }

  const labels = settings.showButtonLabels;
  const boxHeight = editorBoxHeight(height, settings.showActionRow);
  const fullscreenLabel = fullscreen ? '退出全屏' : '全屏';
  const aiUnavailable = availability !== null || polishing;

  return (
    <div ref={root} className={fill ? 'composer composer-fill' : 'composer'}>
      {!fill && (
        // biome-ignore lint/a11y/noStaticElementInteractions: a mouse-only resize grip
        <div className="composer-resize" title="拖动调整高度" onMouseDown={startDrag}>
          <span />
        </div>
      )}
      <div className="composer-box" style={fill ? undefined : { height: boxHeight }}>
        <DraftEditor
          ref={editor}
          onChange={(text) => workbench.setDraft(text)}
          onKeyDown={onKeyDown}
          textColor={settings.editorTextColor}
          fontSize={fontSize}
          markdownColor={settings.markdownAccentColor}
          onFontZoom={onFontZoom}
          enterBehavior={settings.enterBehavior}
          ariaLabel="输入框"
          disabled={!activeId}
          newConversationKey={draftResetSeq}
          conversationId={activeId}
        />
      </div>
      {settings.showActionRow && (
        <div className="composer-actions">
          <div className="composer-actions-left">
            {settings.showFixedPool && <FixedContentSelector />}
            <Button
              variant="subtle"
              size="sm"
              icon={<Inbox size={15} />}
              title="挂起"
              aria-label="挂起"
              disabled={!canSend}
              onClick={() => void workbench.parkDraft()}
            >
              {labels && '挂起'}
            </Button>
            <Button
              variant="subtle"
              size="sm"
              icon={fullscreen ? <Minimize2 size={15} /> : <Maximize2 size={15} />}
              title={fullscreenLabel}
              aria-label={fullscreenLabel}
              onClick={() => workbench.toggleFullscreen()}
            >
              {labels && fullscreenLabel}
            </Button>
            <Button
              variant="subtle"
              size="sm"
              className={aiUnavailable ? 'is-unavailable' : undefined}
              icon={<Sparkles size={15} />}
              title={aiButtonTooltip(aiShortcut, availability, polishing)}
              aria-label="AI优化"
              aria-disabled={aiUnavailable}
              data-ai-polish-button=""
              onClick={polishing ? undefined : onAiClick}
            >
              {labels && (polishing ? '润色中…' : 'AI优化')}
            </Button>
          </div>
          <Button
            variant="primary"
            size="sm"
            icon={<Send size={15} />}
            title="发送"
            aria-label="发送"
            disabled={!canSend}
            onClick={() => void workbench.sendMessage()}
          >
            {labels && '发送'}
          </Button>
        </div>
      )}
    </div>
  );
}
