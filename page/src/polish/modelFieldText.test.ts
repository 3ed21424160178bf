import { describe, expect, it } from 'vitest';
import { catalogueStatusText, currentModelOptionText, modelOptionText } from './modelFieldText';

const at = new Date(2026, 2, 5, 9, 7).getTime();

describe('model field texts', () => {
  it.each([
    [{ status: 'fresh', fetchedAt: at, message: '' }, '目录已更新 · 03/05 09:07'],
    [
      { status: 'fresh', fetchedAt: at, message: '本机缓存未保存，下次进入会重新获取' },
      '目录已更新 · 03/05 09:07。本机缓存未保存，下次进入会重新获取',
    ],
    [{ status: 'loading', fetchedAt: null, message: '' }, '正在获取最新模型… 预设列表 · 尚未联网更新'],
    [{ status: 'loading', fetchedAt: at, message: '' }, '正在获取最新模型… 上次成功获取：03/05 09:07'],
    [
      { status: 'no-key', fetchedAt: null, message: '' },
      '填写当前服务商的 API Key 后自动获取。预设列表 · 尚未联网更新',
    ],
    [
      { status: 'editing', fetchedAt: at, message: '' },
      '完成地址或 Key 输入后将自动刷新。上次成功获取：03/05 09:07',
    ],
    [
      { status: 'failed', fetchedAt: at, message: '模型目录分页信息无效' },
      '刷新未成功，显示上次列表（03/05 09:07）。模型目录分页信息无效',
    ],
    [
      { status: 'failed', fetchedAt: null, message: '模型目录响应过大' },
      '刷新未成功，使用预设列表或手动输入。模型目录响应过大',
    ],
  ] as const)('%j', (view, text) => {
    expect(catalogueStatusText(view)).toBe(text);
  });

  it.each([
    [{ id: 'm' }, 'm'],
    [{ id: 'm', name: 'Model M', contextWindow: 128000 }, 'm — Model M · 上下文 128,000'],
    [{ id: 'm', inputTokenLimit: 1048576 }, 'm · 输入上限 1,048,576'],
    [{ id: 'm', contextWindow: 8192, inputTokenLimit: 4096 }, 'm · 上下文 8,192'],
  ])('option %j → %s', (model, text) => {
    expect(modelOptionText(model)).toBe(text);
  });

  it('names the saved model missing from the list, or asks for one', () => {
    expect(currentModelOptionText('gpt-x')).toBe('gpt-x（当前模型，未在当前列表中）');
    expect(currentModelOptionText('')).toBe('请选择或输入模型');
  });
});
