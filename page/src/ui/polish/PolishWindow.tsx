import { Copy, Minus, Square } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { aiPolishButtonPress, useActions, useApp, usePolish, useWorkbench } from '../../app';
import type { PromptPolishSession } from '../../polish/polishStore';
import { Button, ConfirmDialog, IconButton, Modal } from '../shared';
import { ProgressView } from './ProgressView';
import { errorText, isEditable, isMinimised, polishSourceView } from './polishView';
import { ResultEditor } from './ResultEditor';
import { createResultController } from './resultController';
import { SourceNote } from './SourceNote';
import { sendStatus } from './sendStatus';
import { usePolishFrame } from './usePolishFrame';
import { useShownAfterPaint } from './useShownAfterPaint';

export const AI_POLISH_BUTTON_SELECTOR = '[data-ai-polish-button]';

/**
 * The AI polish window: progress while the request runs, then the editable result with send and
 * park. It stays mounted while the workbench shows, so its editor controller and frame outlive a
 * close or a minimise.
 */
export function PolishWindow() {
  const feature = useApp().polish;
  const polish = feature.actions;
  const polishStore = feature.store;
  const workbench = useActions();
  const session = usePolish((s) => s.promptPolishSession);
  const composeOpen = usePolish((s) => s.composeOpen);
  const minimised = usePolish(isMinimised);

  const [controller] = useState(() => {
    const ready = session?.status === 'ready' ? session.result : null;
    return createResultController(
      {
        getSession: () => feature.store.getState().promptPolishSession,
        setPolishedPrompt: polish.setPolishedPrompt,
        sendPolishedPrompt: polish.sendPolishedPrompt,
        parkPolishedPrompt: polish.parkPolishedPrompt,
        closeCompose: polish.closeCompose,
      },
      ready ?? '',
    );
  });
  const loadedRequest = useRef<number | null>(
    session?.status === 'ready' && session.result !== null ? session.requestId : null,
  );
  const busyAction = useStore(controller.state, (s) => s.busy);
  const controllerError = useStore(controller.state, (s) => s.error);
  const confirmDiscard = useStore(controller.state, (s) => s.confirmDiscard);
  const text = useStore(controller.state, (s) => s.text);
  const focusIndex = useRef<number | undefined>(undefined);
  const frame = usePolishFrame(session?.requestId ?? null);

  // An open window without a session asks for one.
  useEffect(() => {
    if (composeOpen && session === null) void polish.requestPromptPolish();
  }, [composeOpen, session, polish]);

  // Each new result replaces what the editor holds. This listens to the store itself, so the
  // controller has the text before the editor first renders it: a long result is laid out once.
  useEffect(() => {
    const load = (loaded: PromptPolishSession | null) => {
      if (loaded?.status !== 'ready' || loaded.result === null) return;
      if (loadedRequest.current === loaded.requestId) return;
      loadedRequest.current = loaded.requestId;
      controller.reset(loaded.result);
    };
    load(polishStore.getState().promptPolishSession);
    return polishStore.subscribe((state) => load(state.promptPolishSession));
  }, [polishStore, controller]);

  const busy =
    busyAction !== null || session?.actionStatus === 'sending' || session?.actionStatus === 'parking';
  const editable = isEditable(session);
  // A long answer is parsed in the same task that makes it ready: the result view, with its
  // editor, waits for the next frame, and the progress view shows 100 % until then.
  const resultShown = useShownAfterPaint(editable);
  const { deleted, draftChanged, note, sourceActive, canPolishCurrent } = useWorkbench(
    useShallow((library) => polishSourceView(session, library, busy)),
  );
  const showProgress =
    !resultShown && (editable || !session || session.status === 'polishing' || errorText(session) !== null);
  const status = sendStatus(busyAction, session?.sendPhase ?? 'idle', controllerError !== '');
  const commitBlocked =
    session?.actionStatus !== 'idle' || draftChanged || deleted || text.trim() === '' || busyAction !== null;

  /** "润色当前草稿": AI polish as the composer's button starts it, availability first. */
  function polishCurrentDraft() {
    const { draft, settings } = workbench.getState();
    const press = aiPolishButtonPress(draft, settings.aiKeyVerified);
    if (press.kind === 'toast') workbench.showToast(press.message, press.type);
    else feature.startAiPolish();
  }

  function close() {
    if (session?.status === 'polishing') {
      polish.cancelPromptPolish();
      polish.closeCompose();
    } else if (session?.status === 'ready' && session.result !== null) {
      controller.requestClose();
    } else {
      polish.closeCompose();
    }
  }

  const headerActions = (
    <>
      <IconButton
        label="最小化 AI 润色窗口"
        icon={<Minus size={16} />}
        disabled={busy}
        onClick={() => polish.minimizePromptPolish()}
      />
      {frame.wide && (
        <IconButton
          label={frame.maximized ? '恢复 AI 润色窗口大小' : '最大化 AI 润色窗口'}
          icon={frame.maximized ? <Copy size={14} /> : <Square size={14} />}
          disabled={busy}
          onClick={frame.toggleMaximized}
        />
      )}
    </>
  );

  const footer = resultShown ? (
    <>
      <Button variant="subtle" disabled={commitBlocked} onClick={() => void controller.submit('park')}>
        {busyAction === 'park' ? '挂起中…' : '挂起'}
      </Button>
      <Button variant="primary" disabled={commitBlocked} onClick={() => void controller.submit('send')}>
        {status.button}
      </Button>
    </>
  ) : undefined;

  const open = composeOpen && !minimised;

  return (
    <>
      <Modal
        open={open}
        title="AI 润色"
        onClose={close}
        size="workspace"
        noPadding
        draggable={frame.wide}
        closeDisabled={busy}
        closeOnOverlay={!busy}
        closeOnEsc={!busy && !confirmDiscard}
        headerActions={headerActions}
        windowFrame={frame.windowFrame}
        initialFocusIndex={focusIndex.current}
        onFocusIndexChange={(index) => {
          focusIndex.current = index ?? undefined;
        }}
        restoreFocusSelector={AI_POLISH_BUTTON_SELECTOR}
        footer={footer}
        className="polish-window"
      >
        <div className="polish-body">
          {note && session && (
            <SourceNote
              text={note}
              onReturn={
                !sourceActive && !deleted
                  ? () => void workbench.selectConversation(session.conversationId)
                  : null
              }
              onPolishCurrent={canPolishCurrent ? polishCurrentDraft : null}
            />
          )}
          {showProgress && (
            <ProgressView session={session} onRetry={() => void polish.requestPromptPolish()} />
          )}
          {resultShown && session && (
            <ResultEditor
              controller={controller}
              requestId={session.requestId}
              disabled={session.actionStatus !== 'idle' || busyAction !== null}
              statusLine={status.line}
            />
          )}
        </div>
      </Modal>
      <ConfirmDialog
        open={confirmDiscard && !minimised}
        title="关闭润色结果？"
        message="编辑结果尚未发送或挂起。关闭后内容仍会保留，下次可继续处理。"
        confirmLabel="仍然关闭"
        danger={false}
        onConfirm={controller.confirmDiscard}
        onCancel={controller.cancelDiscard}
      />
    </>
  );
}
