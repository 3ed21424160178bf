import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import {
  AI_PROVIDER_PRESETS,
  type AiServiceControls,
  CUSTOM_PROVIDER,
  useApp,
  useWorkbench,
} from '../../app';
import { Button } from '../shared';
import { AllowedOriginsRow, RefusedOriginNotice } from './AllowedOrigins';
import { SettingsRow } from './controls';
import { ModelField } from './ModelField';

const FOOTNOTE =
  '进入此页会刷新当前服务商的模型目录。更换服务地址会清空旧 Key；修改地址、模型或 Key 后需重新测试。';
const DEFAULT_BASE_URL = AI_PROVIDER_PRESETS[0].baseUrl;

function Fields({ controls }: { controls: AiServiceControls }) {
  const { section } = controls;
  const state = useStore(section.store);
  // The section reads the saved values itself; subscribing here re-renders on their change.
  useWorkbench((s) => s.settings);
  const keyBlank = section.typedKey().trim() === '';
  const leaveOnEnter = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') event.currentTarget.blur();
  };

  return (
    <div className="settings-group-box">
      <SettingsRow label="服务商" stacked>
        <select
          className="settings-select settings-select--wide"
          aria-label="AI 服务商"
          value={section.providerValue()}
          disabled={state.saving}
          onChange={(event) => void section.chooseProvider(event.target.value)}
        >
          {AI_PROVIDER_PRESETS.map((preset) => (
            <option key={preset.key} value={preset.key}>
              {preset.label}
            </option>
          ))}
          <option value={CUSTOM_PROVIDER}>自定义</option>
        </select>
      </SettingsRow>
      <SettingsRow label="Base URL（OpenAI 兼容 /chat/completions）" stacked>
        <input
          type="url"
          className="settings-input"
          aria-label="AI 服务 Base URL"
          placeholder={DEFAULT_BASE_URL}
          spellCheck={false}
          value={state.baseUrlInput}
          onChange={(event) => section.editBaseUrl(event.target.value)}
          onBlur={() => void section.leaveBaseUrl()}
          onKeyDown={leaveOnEnter}
        />
      </SettingsRow>
      <SettingsRow label="模型" stacked>
        <ModelField controls={controls} />
      </SettingsRow>
      <SettingsRow label="API Key（仅存本机，不随云同步或备份传出）" stacked>
        <div className="settings-inline">
          <input
            type="password"
            className="settings-input"
            aria-label="API Key"
            placeholder="sk-..."
            autoComplete="off"
            spellCheck={false}
            value={state.keyInput}
            onChange={(event) => section.editKey(event.target.value)}
            onFocus={(event) => event.currentTarget.select()}
            onBlur={() => void section.leaveKey()}
            onKeyDown={leaveOnEnter}
          />
          <Button
            variant="subtle"
            size="sm"
            disabled={state.testing || keyBlank}
            onClick={() => void section.test()}
          >
            {state.testing ? '测试中…' : '测试'}
          </Button>
        </div>
        {state.refusedOrigin ? <RefusedOriginNotice origin={state.refusedOrigin} /> : null}
      </SettingsRow>
      <AllowedOriginsRow />
    </div>
  );
}

/**
 * The "AI 服务" section: provider, address, model and key, and the connection test. Its state
 * lives while it is shown, and starts afresh for every database it is shown for.
 */
export function AiServiceSection() {
  const app = useApp();
  const epoch = useWorkbench((s) => s.dbEpoch);
  const verified = useWorkbench((s) => s.settings.aiKeyVerified);
  const [controls, setControls] = useState<AiServiceControls | null>(null);

  useEffect(() => {
    void epoch;
    const opened = app.polish.openAiService();
    setControls(opened);
    return () => opened.close();
  }, [app, epoch]);

  return (
    <section className="settings-group">
      <h3 className="settings-group-title settings-ai-title">
        AI 服务（AI优化）
        <span className={verified ? 'settings-ai-badge settings-ai-badge--verified' : 'settings-ai-badge'}>
          {verified ? '已验证' : '未验证'}
        </span>
      </h3>
      {controls ? <Fields key={epoch} controls={controls} /> : null}
      <p className="settings-group-footnote">{FOOTNOTE}</p>
    </section>
  );
}
