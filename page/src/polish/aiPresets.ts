import { DEFAULT_AI_BASE_URL, DEFAULT_AI_MODEL } from '../store/settings';

export interface AiPresetModel {
  id: string;
}

export interface AiProviderPreset {
  key: string;
  label: string;
  /** HTTPS base URL of the provider's OpenAI-compatible interface, no trailing "/". */
  baseUrl: string;
  /** The first model is the provider's default. */
  models: AiPresetModel[];
}

const models = (...ids: string[]): AiPresetModel[] => ids.map((id) => ({ id }));

/** Built-in providers, in the order the provider list shows them. */
export const AI_PROVIDER_PRESETS: readonly AiProviderPreset[] = [
  {
    key: 'deepseek',
    label: 'DeepSeek',
    baseUrl: DEFAULT_AI_BASE_URL,
    models: models(DEFAULT_AI_MODEL, 'deepseek-v4-pro', 'deepseek-chat', 'deepseek-reasoner'),
  },
  {
    key: 'openai',
    label: 'OpenAI',
    baseUrl: 'https://api.openai.com/v1',
    models: models('gpt-4o', 'gpt-4o-mini', 'o3-mini'),
  },
  {
    key: 'anthropic',
    label: 'Anthropic',
    baseUrl: 'https://api.anthropic.com/v1',
    models: models('claude-sonnet-5', 'claude-opus-4-8', 'claude-haiku-4-5-20251001'),
  },
  {
    key: 'google',
    label: 'Google AI（Gemini）',
    baseUrl: 'https://generativelanguage.googleapis.com/v1beta/openai',
    models: models('gemini-2.0-flash', 'gemini-1.5-pro'),
  },
  {
    key: 'mistral',
    label: 'Mistral',
    baseUrl: 'https://api.mistral.ai/v1',
    models: models('mistral-large-latest', 'mistral-small-latest'),
  },
  {
    key: 'cohere',
    label: 'Cohere',
    baseUrl: 'https://api.cohere.ai/compatibility/v1',
    models: models('command-r-plus', 'command-r'),
  },
  {
    key: 'kimi',
    label: 'Kimi（月之暗面）',
    baseUrl: 'https://api.moonshot.cn/v1',
    models: models('moonshot-v1-8k', 'moonshot-v1-128k'),
  },
  {
    key: 'baidu',
    label: '百度（文心一言）',
    baseUrl: 'https://qianfan.baidubce.com/v2',
    models: models('ernie-4.0-turbo-8k', 'ernie-speed-128k'),
  },
  {
    key: 'alibaba',
    label: '阿里（通义千问）',
    baseUrl: 'https://dashscope.aliyuncs.com/compatible-mode/v1',
    models: models('qwen-plus', 'qwen-turbo', 'qwen-max'),
  },
  {
    key: 'iflytek',
    label: '讯飞（星火）',
    baseUrl: 'https://spark-api-open.xf-yun.com/v1',
    models: models('generalv3.5', '4.0Ultra'),
  },
  {
    key: 'zhipu',
    label: '智谱（ChatGLM）',
    baseUrl: 'https://open.bigmodel.cn/api/paas/v4',
    models: models('glm-4-plus', 'glm-4-flash'),
  },
  {
    key: 'sensetime',
    label: '商汤（日日新）',
    baseUrl: 'https://api.sensenova.cn/compatible-mode/v1',
    models: models('SenseChat-5'),
  },
];
