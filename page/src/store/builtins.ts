import type { Favorite, FixedVersion } from './records';

export type BuiltinFixedContent = Pick<FixedVersion, 'id' | 'name' | 'content'>;
export type BuiltinFavorite = Pick<Favorite, 'id' | 'title' | 'content'>;

export const BUILTIN_REGULAR_ID = 'builtin-fixed-regular';
/** Also the text that older databases are compared with when the regular content gets its built-in id. */
export const BUILTIN_REGULAR_CONTENT =
  '执行任务前，请阅读并严格遵循项目规则和全局规则；如有冲突，以项目规则为准。';
/** Name that early versions gave the regular fixed content. */
export const LEGACY_REGULAR_NAME = '长任务';

const SAVE_TOKEN_CONTENT = [
  '请在完成并验证任务的前提下，尽量降低总的额度消耗或 API 费用。',
  '简单任务直接自己处理；只有当委派给子代理确实更省时，才拆分给子代理执行。',
  '选择足以胜任的最便宜的模型和思考强度，任何时候都不要高于我当前设置的模型与思考强度。',
  '只获取和传递完成任务所必需的信息，避免重复调查、无意义的拆分、盲目重试和冗长的汇报。',
].join('\n\n');

export const BUILTIN_FIXED_CONTENTS: readonly BuiltinFixedContent[] = [
  { id: BUILTIN_REGULAR_ID, name: '常规', content: BUILTIN_REGULAR_CONTENT },
  {
    id: 'builtin-fixed-deploy',
    name: '直接上线',
    content:
      '执行任务前，请阅读并严格遵循项目规则和全局规则；如有冲突，以项目规则为准。完成后，请自行检查与验证，确认无误后直接上线，无需人工复核。',
  },
  { id: 'builtin-fixed-save-token', name: '节省Token', content: SAVE_TOKEN_CONTENT },
];

const UNATTENDED_CONTENT =
  '请以无人值守的方式完成这项任务：开始前先核对目标、范围、约束和验收标准，把所有需要我确认的问题一次性集中提出；确认后在已授予的权限范围内自主推进，不要为了汇报进度或一些细小的不确定而停下来等我，只有在剩余工作全部受阻时才停止；全部完成后，用简短的报告说明结果、验证情况和遗留事项。';

const PLAN_CONTENT = [
  '请把我们已经商定的方案整理成一份完整、自包含的 Markdown 文档，让任何 AI 在没有其他上下文的情况下都能直接据此执行。',
  '内容要求：写清背景与目标、方案概览、涉及的模块和文件、分步实施的步骤，以及风险与注意事项。',
  '输出要求：正文即为最终稿，我可以直接全选、复制、粘贴并发送；一次完整输出，不要拆分、不要截断，也不要在正文前后添加任何说明或旁白。',
].join('\n\n');

const MINIMAL_CONTENT =
  '请重新以极简方式回复：仅输出关键结论与最终结果，省略过程、推理与铺垫；如需我协助或确认，也用最少的话说清所需操作即可。';

const PROGRESS_CONTENT = [
  '请从上次中断的地方继续推进之前的任务，保持原有的目标、约束和验收标准不变。',
  '继续之前，先检查哪些工作已经完成，避免重复；然后一路推进实现与验证，只有在确实缺少必要信息时才向我提问。',
  '完成后，请汇报本次做了什么、验证了什么，以及还剩下哪些事项。',
].join('\n\n');

const FEATURE_CONTENT = [
  '接下来请你主导一次需求探讨：每一轮只问我一到三个关键问题，逐步理清需求；探讨期间不要修改任何代码。',
  '探讨结束时，请总结目标、核心流程、范围、验收标准和待定问题，交给我确认。',
  '现在请开始提问。',
].join('\n\n');

const HANDOFF_CONTENT = [
  '请为另一个对话窗口写一份 Markdown 交接文件，保存为项目根目录下的 "HANDOFF.md"；如果该文件已存在，请另建一个文件名带时间戳的新文件，不要覆盖。',
  '文件包含以下七个编号章节：',
  '1. 任务目标\n2. 约束与决策\n3. 当前状态\n4. 工作进度\n5. 关键资料\n6. 验证记录\n7. 后续执行',
  '尚未确认的事实请标注“待核实”。不要写入任何密钥或凭据，除这份交接文件外不要改动任何其他内容。',
  '完成后，请告诉我文件的绝对路径，并给出一段可以直接发送给新窗口的指令。',
].join('\n\n');

export const BUILTIN_FAVORITES: readonly BuiltinFavorite[] = [
  { id: 'builtin-fav-regular', title: '无人值守', content: UNATTENDED_CONTENT },
  { id: 'builtin-fav-plan', title: '方案整理', content: PLAN_CONTENT },
  { id: 'builtin-fav-minimal', title: '极简回复', content: MINIMAL_CONTENT },
  { id: 'builtin-fav-progress', title: '事项推进', content: PROGRESS_CONTENT },
  { id: 'builtin-fav-feature', title: '功能探讨', content: FEATURE_CONTENT },
  { id: 'builtin-fav-handoff', title: '项目交接', content: HANDOFF_CONTENT },
];

/** Title that early versions gave the plan favourite. */
export const LEGACY_PLAN_TITLE = '探讨的方案整理成MD';
export const BUILTIN_PLAN_ID = 'builtin-fav-plan';
