// The least a page on this stack can do for a returning user's first screen: read the library's
// conversations straight from IndexedDB, then have React draw one row per conversation beside a
// CodeMirror editor holding the first one's draft. Nothing else: no store, no list windowing, no
// Markdown, no drag and drop. Started in the same host as the real page, it shows how much of the
// start-up goal the engine and the libraries use up before the workbench does anything of its own.
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { useLayoutEffect, useRef } from 'react';
import { createRoot } from 'react-dom/client';

// The real page's library without an account. Should that name change, no row shows and the
// benchmark waits for a usable screen in vain, rather than timing an empty page.
const DATABASE = 'kesto-corpus';

interface Row {
  id: string;
  title: string;
  draft?: string;
}

function readConversations(): Promise<Row[]> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(DATABASE);
    open.onupgradeneeded = () => open.transaction?.abort();
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const request = open.result.transaction('conversations').objectStore('conversations').getAll();
      request.onsuccess = () => resolve(request.result as Row[]);
      request.onerror = () => reject(request.error);
    };
  });
}

function Editor({ text }: { text: string }) {
  const parent = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (!parent.current) return;
    const view = new EditorView({ parent: parent.current, state: EditorState.create({ doc: text }) });
    return () => view.destroy();
  }, [text]);
  return <div ref={parent} style={{ flex: 1 }} />;
}

function FirstScreen({ rows }: { rows: Row[] }) {
  return (
    <div style={{ display: 'flex', height: '100vh' }}>
      <ul style={{ width: 280 }}>
        {rows.map((row) => (
          <li key={row.id} className="conv-item">
            {row.title}
          </li>
        ))}
      </ul>
      <Editor text={rows[0]?.draft ?? ''} />
    </div>
  );
}

const root = createRoot(document.getElementById('root') as HTMLElement);
readConversations().then(
  (rows) => root.render(<FirstScreen rows={rows} />),
  (error) => console.error('[floor page] the library could not be read', error),
);
