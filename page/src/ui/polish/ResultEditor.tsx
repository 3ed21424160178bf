import { useEffect, useId, useState } from 'react';
import { useStore } from 'zustand';
import { useActions, useWorkbench } from '../../app';
import { MarkdownEditor, useFontZoom } from '../editor';
import type { ResultController } from './resultController';

export interface ResultEditorProps {
  controller: ResultController;
  requestId: number;
  disabled: boolean;
  statusLine: string | null;
}

/** The polished text in the composer's Markdown editor, with its error and the commit's status line. */
export function ResultEditor({ controller, requestId, disabled, statusLine }: ResultEditorProps) {
  const text = useStore(controller.state, (s) => s.text);
  const error = useStore(controller.state, (s) => s.error);
  const settings = useWorkbench((s) => s.settings);
  const actions = useActions();
  const errorId = useId();
  // A new result opens with the caret at the end of its first line: the editor puts it there when
  // its key turns from zero to the request's id. Opened again, the result leaves the focus to the
  // window, which remembers where it was.
  const freshCaret = useStore(controller.state, (s) => s.freshCaret);
  const [freshKey, setFreshKey] = useState(0);
  useEffect(() => {
    if (!freshCaret) return;
    setFreshKey(requestId);
    controller.caretPlaced();
  }, [freshCaret, requestId, controller]);
  // One font size for both editors: a zoom here is stored and the composer follows.
  const { fontSize, onFontZoom } = useFontZoom(settings.editorFontSize, (size) => {
    void actions.updateSettings({ editorFontSize: size });
  });

  return (
    <div className="polish-result">
      <div className="polish-caption">润色结果</div>
      <div className="polish-editor-box">
        <MarkdownEditor
          value={text}
          onChange={controller.setText}
          textColor={settings.editorTextColor}
          fontSize={fontSize}
          markdownColor={settings.markdownAccentColor}
          onFontZoom={onFontZoom}
          enterBehavior={settings.enterBehavior}
          newConversationKey={freshKey}
          deferValue
          ariaLabel="润色结果"
          ariaInvalid={error !== ''}
          ariaDescribedBy={error ? errorId : undefined}
          autoFocus
          disabled={disabled}
        />
      </div>
      {error && (
        <div id={errorId} className="polish-error" role="alert">
          {error}
        </div>
      )}
      {statusLine && (
        <div className="polish-status" role="status" aria-live="polite">
          {statusLine}
        </div>
      )}
    </div>
  );
}
