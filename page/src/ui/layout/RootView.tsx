import { lazy, Suspense, useEffect } from 'react';
import { useApp, useLibraryCopy, useWorkbench } from '../../app';
import { EmptyState } from './EmptyState';
import { PRODUCT_TITLE } from './ProductLogo';
import { ToastStack } from './ToastStack';
import { loadWorkbench, rememberEmptyStateShown, useWorkbenchComponent } from './workbenchChunk';

// Asked at most once per account: its code comes with the workbench's, not with the start.
const LibraryCopyDialog = lazy(() => loadWorkbench().then((m) => ({ default: m.LibraryCopyDialog })));

/** Starts the workbench once per page and decides between loading, empty state and workbench. */
export function RootView() {
  const app = useApp();
  const ready = useWorkbench((s) => s.ready);
  const hasConversations = useWorkbench((s) => s.conversations.length > 0);
  const copyOffered = useLibraryCopy((s) => s.offer !== null);
  const Workbench = useWorkbenchComponent(!ready ? 'not-yet' : hasConversations ? 'now' : 'after-paint');

  useEffect(() => {
    document.title = PRODUCT_TITLE;
    app.start();
  }, [app]);

  useEffect(() => {
    if (ready) rememberEmptyStateShown(!hasConversations);
  }, [ready, hasConversations]);

  const loading = <div className="loading-screen">加载中…</div>;
  if (!ready) return loading;

  return (
    <>
      {!hasConversations ? <EmptyState /> : Workbench ? <Workbench /> : loading}
      {copyOffered && (
        <Suspense fallback={null}>
          <LibraryCopyDialog />
        </Suspense>
      )}
      <ToastStack />
    </>
  );
}
