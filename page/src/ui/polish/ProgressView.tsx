import { useWorkbench } from '../../app';
import type { PromptPolishSession } from '../../polish/polishStore';
import { MarkdownStyleWarmup } from '../editor';
import { Button } from '../shared';
import { AllowOriginButton } from './AllowOriginButton';
import { clampPercent, errorText } from './polishView';

export interface ProgressViewProps {
  session: PromptPolishSession | null;
  onRetry: () => void;
}

/** The stages of a running polish, and what went wrong when it failed or was cancelled. */
export function ProgressView({ session, onRetry }: ProgressViewProps) {
  const percent = clampPercent(session?.progressPercent ?? 0);
  const label = session?.progressLabel ?? '等待开始';
  const error = errorText(session);
  const refusedOrigin = session?.status === 'error' ? (session.refusedOrigin ?? null) : null;
  // A request that ended without a result keeps the stage it reached, but that percentage beside
  // the failure reads as a run that is stuck: an ended run shows an empty bar in the danger colour
  // and no number, like the minimised pill.
  const ended = error !== null;
  const spinning = !session || session.status === 'polishing';
  const fontSize = useWorkbench((s) => s.settings.editorFontSize);
  return (
    <div className="polish-progress">
      {spinning && <span className="polish-spinner" aria-hidden="true" />}
      {spinning && <MarkdownStyleWarmup fontSize={fontSize} />}
      <div className="polish-progress-block">
        <div className="polish-progress-head">
          <span>阶段进度</span>
          {!ended && <span>{percent}%</span>}
        </div>
        {ended ? (
          <div className="polish-progress-bar polish-progress-bar--ended" aria-hidden="true" />
        ) : (
          <div
            className="polish-progress-bar"
            role="progressbar"
            aria-label="AI 润色阶段进度"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
            aria-valuetext={`${label}（${percent}%）`}
          >
            <div className="polish-progress-fill" style={{ width: `${percent}%` }} />
          </div>
        )}
        <div className="polish-progress-label">{label}</div>
      </div>
      {error && (
        <>
          <div className="polish-error" role="alert">
            {error}
            {refusedOrigin && (
              <>
                ：<code className="ai-origin-code">{refusedOrigin}</code>
              </>
            )}
          </div>
          <div className="polish-error-actions">
            {refusedOrigin && <AllowOriginButton origin={refusedOrigin} />}
            <Button variant="subtle" size="sm" onClick={onRetry}>
              重新润色
            </Button>
          </div>
        </>
      )}
    </div>
  );
}
