import { useApp, useLibraryCopy } from '../../app';
import { Button, Modal } from '../shared';
import './account.css';

/**
 * The one question after signing in to an empty account: bring a copy of the library this
 * device kept while signed out. Closing it is an answer too, the same as "不用了".
 */
export function LibraryCopyDialog() {
  const { libraryCopy } = useApp();
  const offer = useLibraryCopy((s) => s.offer);
  const copying = useLibraryCopy((s) => s.copying);
  const error = useLibraryCopy((s) => s.error);
  if (!offer) return null;

  return (
    <Modal
      open
      title="带入本机语料库"
      width={420}
      onClose={() => libraryCopy.decline()}
      closeDisabled={copying}
      closeOnOverlay={false}
      footer={
        <div className="library-copy-footer">
          <Button variant="subtle" size="sm" disabled={copying} onClick={() => libraryCopy.decline()}>
            不用了
          </Button>
          <Button
            variant="primary"
            size="sm"
            disabled={copying}
            data-autofocus
            onClick={() => void libraryCopy.accept()}
          >
            {copying ? '正在带入…' : '带入副本'}
          </Button>
        </div>
      }
    >
      <div className="account-form">
        <p className="library-copy-text">
          {/* The count stays on one line with its measure word. */}
          这个账号的语料库还是空的。本机未登录时的语料库里有 {`${offer.conversations}\u00a0个对话`}
          ，要复制一份带入这个账号吗？
        </p>
        <p className="library-copy-note">
          消息、挂起草稿、收藏和固定内容会一起带入；本机语料库保持原样，这个账号的设置也不会改变。
        </p>
        {error && (
          <p className="account-message account-message--error" role="alert">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
