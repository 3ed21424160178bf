export function Avatar({ text }: { text: string }) {
  return (
    <span className="account-avatar" aria-hidden="true">
      {text}
    </span>
  );
}
