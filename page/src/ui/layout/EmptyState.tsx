import { Plus } from 'lucide-react';
import { useActions } from '../../app';
import { APP_VERSION, PRODUCT_NAME } from '../../version';
import { EmptyStateAccount } from '../account/EmptyStateAccount';
import { ProductLogo } from './ProductLogo';

/** First run: no conversation at all, archived ones included. */
export function EmptyState() {
  const workbench = useActions();
  return (
    <div className="empty-state">
      <div className="empty-state-logo">
        <ProductLogo />
      </div>
      <div className="empty-state-body">
        <h1 className="empty-state-title">
          {PRODUCT_NAME}
          <small>v{APP_VERSION}</small>
        </h1>
        <p>为与 AI 的对话建立你的私人语料库。新建一个对话开始，编辑并发送内容即合并复制到剪贴板。</p>
        <button
          type="button"
          className="empty-state-create"
          onClick={() => void workbench.createConversation()}
        >
          <Plus size={16} aria-hidden /> 新建对话
        </button>
        <EmptyStateAccount />
      </div>
    </div>
  );
}
