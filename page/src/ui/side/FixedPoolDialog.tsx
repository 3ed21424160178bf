import { Copy, Pencil, Plus, Trash2 } from 'lucide-react';
import { type ReactNode, useState } from 'react';
import { useActions, useWorkbench } from '../../app';
import type { FixedVersion } from '../../store';
import { Button, ConfirmDialog, IconButton, Modal, SortableList } from '../shared';
import { TemplateBody } from '../templates/TemplateBody';
import { TemplateSwitch } from '../templates/TemplateSwitch';
import { useFixedPoolDialog } from './fixedPoolDialogSignal';
import { fixedDeleteMessage, fixedPreview, fixedVersionPatch } from './itemRules';
import './side.css';
import '../templates/templates.css';

/** Where fixed contents are created, edited, copied, deleted and ordered. */
export function FixedPoolDialog() {
  const workbench = useActions();
  const open = useFixedPoolDialog((s) => s.open);
  const setOpen = useFixedPoolDialog((s) => s.setOpen);
  const fixedVersions = useWorkbench((s) => s.fixedVersions);
  const [toDelete, setToDelete] = useState<FixedVersion | null>(null);
  const byId = new Map(fixedVersions.map((f) => [f.id, f]));

  return (
    <>
      <Modal open={open} title="固定内容池" width={560} onClose={() => setOpen(false)}>
        <div className="pool-head">
          <h3 className="pool-heading">固定内容池</h3>
          <Button
            variant="subtle"
            size="sm"
            icon={<Plus size={14} aria-hidden="true" />}
            onClick={() => void workbench.createFixedVersion('新版本', '')}
          >
            新增
          </Button>
        </div>
        {fixedVersions.length === 0 ? (
          <p className="pool-empty">暂无固定内容。新建后可在输入区为对话选用。</p>
        ) : (
          <SortableList
            className="pool-list"
            ids={fixedVersions.map((f) => f.id)}
            onReorder={(ids) => void workbench.reorderFixedVersions(ids)}
            renderItem={(id, grip) => {
              const item = byId.get(id);
              return item ? <FixedCard item={item} grip={grip} onDelete={() => setToDelete(item)} /> : null;
            }}
          />
        )}
      </Modal>
      <ConfirmDialog
        open={toDelete !== null}
        title="删除固定内容"
        message={toDelete ? fixedDeleteMessage(toDelete.name) : undefined}
        onConfirm={() => {
          if (toDelete) void workbench.deleteFixedVersion(toDelete.id);
          setToDelete(null);
        }}
        onCancel={() => setToDelete(null)}
      />
    </>
  );
}

interface FixedCardProps {
  item: FixedVersion;
  grip: ReactNode;
  onDelete: () => void;
}

function FixedCard({ item, grip, onDelete }: FixedCardProps) {
  const workbench = useActions();
  const [editing, setEditing] = useState(false);
  // Taken when the card first shows and kept afterwards, "取消" included, so nothing typed is lost.
  const [name, setName] = useState(item.name);
  const [content, setContent] = useState(item.content);
  const [template, setTemplate] = useState(item.template === true);
  const preview = fixedPreview(item.content);

  const save = () => {
    const patch = fixedVersionPatch(item, name, content, template);
    if (patch) void workbench.updateFixedVersion(item.id, patch);
    setEditing(false);
  };

  return (
    <div className={editing ? 'pool-card pool-card--editing' : 'pool-card'} data-fixed-id={item.id}>
      <div className="pool-card-row">
        {grip}
        {editing ? (
          <input
            className="pool-name-input"
            aria-label="版本名称"
            placeholder="版本名称"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        ) : (
          <span className="pool-name" title={item.name}>
            {item.name}
          </span>
        )}
        {editing ? null : (
          <div className="pool-card-actions">
            <IconButton label="编辑" icon={<Pencil size={14} />} onClick={() => setEditing(true)} />
            <IconButton
              label="复制固定内容"
              icon={<Copy size={14} />}
              onClick={() => void workbench.copyFixedContent(item.id)}
            />
            <IconButton label="删除" danger icon={<Trash2 size={14} />} onClick={onDelete} />
          </div>
        )}
      </div>
      {editing ? (
        <div className="pool-editor">
          <TemplateBody
            className="pool-content-input"
            aria-label="固定内容正文"
            placeholder="固定内容正文…"
            rows={4}
            marked={template}
            value={content}
            onChange={setContent}
          />
          <TemplateSwitch checked={template} onChange={setTemplate} />
          <div className="pool-editor-buttons">
            <Button variant="subtle" size="sm" onClick={() => setEditing(false)}>
              取消
            </Button>
            <Button variant="primary" size="sm" onClick={save}>
              保存
            </Button>
          </div>
        </div>
      ) : preview ? (
        <p className="pool-preview">{preview}</p>
      ) : null}
    </div>
  );
}
