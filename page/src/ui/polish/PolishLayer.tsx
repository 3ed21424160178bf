import { usePolish } from '../../app';
import { MinimizedPill } from './MinimizedPill';
import { PolishWindow } from './PolishWindow';
import { isMinimised } from './polishView';
import { ReplacementDialog } from './ReplacementDialog';
import './polish.css';

/** The polish window with its dialogs, or its minimised pill. */
export function PolishLayer() {
  const minimised = usePolish(isMinimised);
  return (
    <>
      <PolishWindow />
      <ReplacementDialog />
      {minimised && <MinimizedPill />}
    </>
  );
}
