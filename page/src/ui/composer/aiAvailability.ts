export function aiButtonTooltip(
  shortcutDisplay: string,
  availability: string | null,
  polishing: boolean,
): string {
  if (polishing) return 'AI优化：正在润色';
  const base = `AI优化（${shortcutDisplay}）`;
  return availability ? `${base}：${availability}` : base;
}
