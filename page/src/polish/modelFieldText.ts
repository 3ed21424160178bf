import type { AiModelInfo } from '../store/records';
import type { CatalogueViewState } from './catalogueView';

const two = (n: number) => String(n).padStart(2, '0');

/** "MM/DD HH:mm" in local time. */
export function catalogueTime(fetchedAt: number): string {
  const d = new Date(fetchedAt);
  return `${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The status line under the model select. */
export function catalogueStatusText(
  view: Pick<CatalogueViewState, 'status' | 'fetchedAt' | 'message'>,
): string {
  const time = view.fetchedAt ? catalogueTime(view.fetchedAt) : null;
  const lastSuccess = time ? `上次成功获取：${time}` : '预设列表 · 尚未联网更新';
  switch (view.status) {
    case 'fresh':
      return `目录已更新 · ${time ?? ''}${view.message ? `。${view.message}` : ''}`;
    case 'loading':
      return `正在获取最新模型… ${lastSuccess}`;
    case 'no-key':
      return `填写当前服务商的 API Key 后自动获取。${lastSuccess}`;
    case 'editing':
      return `完成地址或 Key 输入后将自动刷新。${lastSuccess}`;
    case 'failed':
      return `刷新未成功，${time ? `显示上次列表（${time}）` : '使用预设列表或手动输入'}。${view.message}`;
  }
}

const grouped = (n: number) => n.toLocaleString('en-US');

/** One model option: the id, its name after an em dash, and its context or input limit. */
export function modelOptionText(model: AiModelInfo): string {
  let text = model.id;
  if (model.name) text += ` \u2014 ${model.name}`;
  if (model.contextWindow) text += ` \u00b7 上下文 ${grouped(model.contextWindow)}`;
  else if (model.inputTokenLimit) text += ` \u00b7 输入上限 ${grouped(model.inputTokenLimit)}`;
  return text;
}

/** The option for a saved model that the shown list does not offer. */
export function currentModelOptionText(model: string): string {
  return model === '' ? '请选择或输入模型' : `${model}（当前模型，未在当前列表中）`;
}
