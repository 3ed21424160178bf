import { useEffect } from 'react';
import { useWorkbench, workbench } from '../../workbench';
import { EmptyState } from './EmptyState';
import { PRODUCT_TITLE } from './ProductLogo';
import { ToastStack } from './ToastStack';
import { Workbench } from './Workbench';

let started = false;

/** Starts the workbench once per page and decides between loading, empty state and workbench. */
export function RootView() {
  const ready = useWorkbench((s) => s.ready);
  const hasConversations = useWorkbench((s) => s.conversations.length > 0);

  useEffect(() => {
    document.title = PRODUCT_TITLE;
    if (started) return;
    started = true;
    workbench.init().catch((error) => console.error('[workbench] start-up failed', error));
    workbench.initAccount().catch((error) => console.error('[account] start-up failed', error));
  }, []);

  if (!ready) return <div className="loading-screen">加载中…</div>;

  return (
    <>
      {hasConversations ? <Workbench /> : <EmptyState />}
      <ToastStack />
    </>
  );
}
