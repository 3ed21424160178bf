import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function App() {
  return <div>加载中…</div>;
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
