import { useId, useRef, useState } from 'react';
import { isBlank, useActions } from '../../app';
import { Button, Modal } from '../shared';
import { TemplateBody } from '../templates/TemplateBody';
import { TemplateSwitch } from '../templates/TemplateSwitch';
import '../templates/templates.css';
import {
  type EditorTarget,
  editorHeading,
  editorInitialFields,
  editsFavorite,
  saveFailureMessage,
  submitEditor,
} from './itemEditor';

export interface ItemEditorDialogProps {
  target: EditorTarget;
  onClose: () => void;
  /** Stores the fields; the default goes through the workbench. */
  submit?: (target: EditorTarget, title: string, content: string) => Promise<void>;
}

/**
 * Creates or edits a parked draft or a favourite. Mounted afresh for every
 * opening, so the fields always start from what the opener gave and no old
 * error survives.
 */
export function ItemEditorDialog({ target, onClose, submit }: ItemEditorDialogProps) {
  const workbench = useActions();
  const [initial] = useState(() => editorInitialFields(target));
  const [title, setTitle] = useState(initial.title);
  const [content, setContent] = useState(initial.content);
  const [template, setTemplate] = useState(target.kind === 'edit-favorite' && target.template === true);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  // The state lags a render behind a fast double press; the ref does not.
  const savingRef = useRef(false);
  const fields = useRef({ title, content, template });
  fields.current = { title, content, template };
  const titleId = useId();
  const bodyId = useId();
  const errorId = useId();

  const { title: heading, submitLabel } = editorHeading(target);
  const blank = isBlank(content);

  const onSubmit = async () => {
    const current = fields.current;
    if (savingRef.current || isBlank(current.content)) return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      if (submit) await submit(target, current.title, current.content);
      else await submitEditor(target, current.title, current.content, workbench, current.template);
      onClose();
    } catch (e) {
      setError(saveFailureMessage(e));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const close = () => {
    if (!savingRef.current) onClose();
  };

  return (
    <Modal
      open
      title={heading}
      width={780}
      onClose={close}
      closeDisabled={saving}
      className="side-item-editor"
      footer={
        <>
          <Button variant="subtle" size="sm" onClick={close} disabled={saving}>
            取消
          </Button>
          <Button variant="primary" size="sm" onClick={() => void onSubmit()} disabled={blank || saving}>
            {saving ? '保存中…' : submitLabel}
          </Button>
        </>
      }
    >
      <div className="side-editor-field">
        <label htmlFor={titleId} className="side-editor-label">
          标题（可留空）
        </label>
        <input
          id={titleId}
          className="side-editor-input"
          data-autofocus=""
          value={title}
          placeholder="给它起个名字"
          onChange={(e) => setTitle(e.target.value)}
          onKeyDown={(e) => {
            // Enter that ends an input-method composition picks a candidate; it must not submit.
            if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
            e.preventDefault();
            void onSubmit();
          }}
        />
      </div>
      {editsFavorite(target) ? <TemplateSwitch checked={template} onChange={setTemplate} /> : null}
      <div className="side-editor-field">
        <label htmlFor={bodyId} className="side-editor-label">
          正文
        </label>
        {/* Plain text: what is typed is stored exactly as typed, nothing is continued or renumbered. */}
        <TemplateBody
          id={bodyId}
          aria-describedby={error ? errorId : undefined}
          className="side-editor-body"
          marked={template}
          value={content}
          placeholder="内容…（Cmd·Ctrl+Enter 提交）"
          spellCheck={false}
          onChange={setContent}
          onKeyDown={(e) => {
            if (e.key !== 'Enter' || !(e.ctrlKey || e.metaKey) || e.nativeEvent.isComposing) return;
            e.preventDefault();
            void onSubmit();
          }}
        />
      </div>
      {error ? (
        <p id={errorId} className="side-editor-error" role="alert">
          {error}
        </p>
      ) : null}
    </Modal>
  );
}
