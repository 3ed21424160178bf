import { lazy, Suspense, useEffect } from 'react';
import { useApp, useWorkbench } from '../../app';
import { EmptyState } from './EmptyState';
import { PRODUCT_TITLE } from './ProductLogo';
import { ToastStack } from './ToastStack';

// The workbench (editor, Markdown rendering, drag and drop) is most of the page's code. It loads
// beside the first database read instead of before the page can show anything.
const loadWorkbench = () => import('./Workbench');
const Workbench = lazy(() => loadWorkbench().then((m) => ({ default: m.Workbench })));

/** Starts the workbench once per page and decides between loading, empty state and workbench. */
export function RootView() {
  const app = useApp();
  const ready = useWorkbench((s) => s.ready);
  const hasConversations = useWorkbench((s) => s.conversations.length > 0);

  useEffect(() => {
    document.title = PRODUCT_TITLE;
    app.start();
    loadWorkbench().catch((error) => console.error('[workbench] interface failed to load', error));
  }, [app]);

  const loading = <div className="loading-screen">加载中…</div>;
  if (!ready) return loading;

  return (
    <>
      {hasConversations ? (
        <Suspense fallback={loading}>
          <Workbench />
        </Suspense>
      ) : (
        <EmptyState />
      )}
      <ToastStack />
    </>
  );
}
