import { useApp, usePolish } from '../../app';
import { clampPercent } from './polishView';

type PillPhase = 'ready' | 'failed' | 'processing';

/** The window reduced to a status pill at the bottom of the page while the user goes on working. */
export function MinimizedPill() {
  const polish = useApp().polish.actions;
  const session = usePolish((s) => s.promptPolishSession);
  const phase: PillPhase =
    session?.status === 'ready'
      ? 'ready'
      : session?.status === 'error' || session?.status === 'cancelled'
        ? 'failed'
        : 'processing';
  const percent = clampPercent(session?.progressPercent ?? 0);
  const title =
    phase === 'ready' ? 'AI润色已完成' : phase === 'failed' ? 'AI润色失败' : `AI润色中 ${percent}%`;

  return (
    <button
      type="button"
      className="polish-pill"
      aria-label="恢复 AI 润色窗口"
      onClick={() => polish.restorePromptPolish()}
    >
      <span className={`polish-pill-dot polish-pill-dot--${phase}`} aria-hidden="true" />
      <span className="polish-pill-text">
        <span className="polish-pill-title">{title}</span>
        <span className="polish-pill-hint">点击恢复窗口</span>
      </span>
      {phase === 'processing' && (
        <span
          className="polish-visually-hidden"
          role="progressbar"
          aria-label="AI 润色后台阶段进度"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
          aria-valuetext={title}
        />
      )}
    </button>
  );
}
