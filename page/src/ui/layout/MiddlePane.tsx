import { ChevronDown, ChevronUp } from 'lucide-react';
import { lazy, Suspense, useLayoutEffect, useRef } from 'react';
import { useActions, useWorkbench } from '../../app';
import { Composer } from '../composer/Composer';
import { useFirstScreenPainted } from './firstScreen';

// The cards and the Markdown renderer they need load after the first screen, which does not show them.
const MessageArea = lazy(() => import('../messages/MessageArea').then((m) => ({ default: m.MessageArea })));

/** Message area over the composer; in full screen the composer alone. */
export function MiddlePane() {
  const workbench = useActions();
  const fullscreen = useWorkbench((s) => s.fullscreen);
  const topHidden = useWorkbench((s) => s.settings.topHidden);
  const activeId = useWorkbench((s) => s.activeId);
  const messageCount = useWorkbench((s) => s.messages.length);
  const scroller = useRef<HTMLDivElement>(null);
  const showMessages = !fullscreen && !topHidden;
  // The cards come after the first screen, which needs only the composer; their windowed list
  // lands at the newest card by itself when it mounts.
  const cardsShown = useFirstScreenPainted();

  // Land at the newest message whenever the conversation, its length or the area changes.
  // biome-ignore lint/correctness/useExhaustiveDependencies: these are the triggers, not inputs
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [activeId, messageCount, topHidden, fullscreen]);

  const tabLabel = topHidden ? '展开消息区' : '收起消息区';
  return (
    <div className="middle-pane">
      {!fullscreen && (
        <button
          type="button"
          className="message-area-tab"
          title={tabLabel}
          aria-label={tabLabel}
          onClick={() => void workbench.updateSettings({ topHidden: !topHidden })}
        >
          {topHidden ? <ChevronDown size={14} /> : <ChevronUp size={14} />}
        </button>
      )}
      {showMessages && (
        <div className="message-scroller" ref={scroller}>
          {cardsShown && (
            <Suspense fallback={null}>
              <MessageArea />
            </Suspense>
          )}
        </div>
      )}
      <Composer fill={fullscreen || topHidden} />
    </div>
  );
}
