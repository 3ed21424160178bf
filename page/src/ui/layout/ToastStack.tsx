import { useActions, useWorkbench } from '../../app';

export function ToastStack() {
  const workbench = useActions();
  const toasts = useWorkbench((s) => s.toasts);
  return (
    <div className="toast-stack" aria-live="polite">
      {toasts.map((toast) => (
        <button
          type="button"
          key={toast.id}
          className={`toast toast-${toast.type}`}
          role={toast.type === 'error' ? 'alert' : 'status'}
          onClick={() => workbench.dismissToast(toast.id)}
        >
          {toast.message}
        </button>
      ))}
    </div>
  );
}
