import { useState } from 'react';
import { useStore } from 'zustand';
import {
  type AiServiceControls,
  CUSTOM_MODEL,
  catalogueStatusText,
  currentModelOptionText,
  findAiPreset,
  modelOptionText,
  useWorkbench,
} from '../../app';
import { Button } from '../shared';

/** The model select with the provider's catalogue, custom entry, status line and "刷新". */
export function ModelField({ controls }: { controls: AiServiceControls }) {
  const { section, catalogue } = controls;
  const customModel = useStore(section.store, (s) => s.customModel);
  useStore(catalogue.store);
  const aiModel = useWorkbench((s) => s.settings.aiModel);
  const aiBaseUrl = useWorkbench((s) => s.settings.aiBaseUrl);

  const view = catalogue.shownView();
  const shown = view.models.length > 0 ? view.models : (findAiPreset(aiBaseUrl)?.models ?? []);
  const listed = shown.some((m) => m.id === aiModel);

  return (
    <div className="settings-model">
      <select
        className="settings-select settings-select--wide"
        aria-label="AI 模型"
        value={customModel ? CUSTOM_MODEL : aiModel}
        onChange={(event) => void section.chooseModel(event.target.value)}
      >
        {listed ? null : <option value={aiModel}>{currentModelOptionText(aiModel)}</option>}
        {shown.map((model) => (
          <option key={model.id} value={model.id}>
            {modelOptionText(model)}
          </option>
        ))}
        <option value={CUSTOM_MODEL}>自定义模型…</option>
      </select>
      {customModel ? <CustomModelInput controls={controls} saved={aiModel} /> : null}
      <div className="settings-model-status">
        <span aria-live="polite">{catalogueStatusText(view)}</span>
        <Button
          variant="subtle"
          size="sm"
          aria-label="刷新模型列表"
          disabled={!catalogue.canRefresh()}
          onClick={() => catalogue.refresh()}
        >
          {view.status === 'loading' ? '刷新中…' : '刷新'}
        </Button>
      </div>
    </div>
  );
}

/** Every edit is saved at once; the field keeps what was typed while the writes catch up. */
function CustomModelInput({ controls, saved }: { controls: AiServiceControls; saved: string }) {
  const [text, setText] = useState(saved);
  return (
    <input
      className="settings-input"
      aria-label="自定义模型名"
      placeholder="输入模型 ID"
      spellCheck={false}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        controls.section.editCustomModel(event.target.value);
      }}
    />
  );
}
