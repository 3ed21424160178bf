import { useEffect } from 'react';
import { useApp, useWorkbench } from '../../app';
import { LibraryCopyDialog } from '../account/LibraryCopyDialog';
import { EmptyState } from './EmptyState';
import { PRODUCT_TITLE } from './ProductLogo';
import { ToastStack } from './ToastStack';
import { rememberEmptyStateShown, useWorkbenchComponent } from './workbenchChunk';

/** Starts the workbench once per page and decides between loading, empty state and workbench. */
export function RootView() {
  const app = useApp();
  const ready = useWorkbench((s) => s.ready);
  const hasConversations = useWorkbench((s) => s.conversations.length > 0);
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
      <LibraryCopyDialog />
      <ToastStack />
    </>
  );
}
