import { Plus } from 'lucide-react';
import { lazy, Suspense } from 'react';
import { useAccount, useActions } from '../../app';
import { APP_VERSION, PRODUCT_NAME } from '../../version';
import { ProductLogo } from './ProductLogo';
import { loadWorkbench } from './workbenchChunk';

// Only a signed-in account's empty library shows it: its code comes with the workbench's.
const EmptyStateAccount = lazy(() => loadWorkbench().then((m) => ({ default: m.EmptyStateAccount })));

/** First run: no conversation at all, archived ones included. */
export function EmptyState() {
  const workbench = useActions();
  const signedIn = useAccount((s) => s.accountStatus === 'authed' && s.accountUser !== null);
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
        {signedIn && (
          <Suspense fallback={null}>
            <EmptyStateAccount />
          </Suspense>
        )}
      </div>
    </div>
  );
}
