import { useWorkbench } from '../../workbench';

/** Plain list of sent messages until the card view arrives. */
export function MessageArea() {
  const messages = useWorkbench((s) => s.messages);
  if (messages.length === 0) return <p className="pane-empty">还没有已发送的内容</p>;
  return (
    <ol className="plain-messages">
      {messages.map((m) => (
        <li key={m.id}>
          <pre>{m.content}</pre>
        </li>
      ))}
    </ol>
  );
}
