import { useEffect } from 'react';
import { useWorkbench, workbench } from '../../workbench';

let started = false;

/** Starts the workbench once per page and shows the loaded library. */
export function RootView() {
  const ready = useWorkbench((s) => s.ready);
  const conversations = useWorkbench((s) => s.conversations);
  const fixedVersions = useWorkbench((s) => s.fixedVersions);
  const favorites = useWorkbench((s) => s.favorites);

  useEffect(() => {
    if (started) return;
    started = true;
    workbench.init().catch((error) => console.error('[workbench] start-up failed', error));
  }, []);

  if (!ready) return <div className="loading">加载中…</div>;

  return (
    <main data-testid="library-summary">
      <p>对话：{conversations.length}</p>
      <p>固定内容：{fixedVersions.map((f) => f.name).join('、')}</p>
      <p>收藏：{favorites.map((f) => f.title).join('、')}</p>
    </main>
  );
}
