import { useShallow } from 'zustand/react/shallow';
import { useApp, usePolish, useWorkbench } from '../../app';
import { Button, Modal } from '../shared';
import { isMinimised, offerTitle, sourceTitle } from './polishView';

/** The offer to give up an uncommitted result for a polish of the current draft. */
export function ReplacementDialog() {
  const polish = useApp().polish.actions;
  const offer = usePolish((s) => s.promptPolishReplacement);
  const session = usePolish((s) => s.promptPolishSession);
  const minimised = usePolish(isMinimised);
  // Titles only: typing in the composer changes the library on every key.
  const [source, offered] = useWorkbench(
    useShallow((library) => (offer ? [sourceTitle(session, library), offerTitle(offer, library)] : ['', ''])),
  );

  return (
    <Modal
      open={offer !== null && !minimised}
      title="有未采用的润色结果"
      onClose={polish.dismissPromptPolishReplacement}
      footer={
        <>
          <Button variant="subtle" onClick={() => polish.restorePromptPolish()}>
            继续旧结果
          </Button>
          <Button variant="primary" onClick={() => void polish.replacePromptPolish()}>
            放弃旧结果，润色当前草稿
          </Button>
        </>
      }
    >
      <p className="polish-offer-text">
        {`对话“${source}”的旧润色结果尚未采用，仍为你保留。 你现在要润色的是“${offered}”的当前草稿。 选择重新润色会替换旧结果，不会删除任何会话草稿、已发送消息或挂起内容。`}
      </p>
      {session?.originalMessageId && (
        <p className="polish-offer-text">
          旧任务的原文已发送；继续旧结果可只重试优化内容。重新润色将作为新任务处理。
        </p>
      )}
    </Modal>
  );
}
