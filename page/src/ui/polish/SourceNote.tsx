import { Button } from '../shared';

export interface SourceNoteProps {
  text: string;
  onReturn: (() => void) | null;
  onPolishCurrent: (() => void) | null;
}

/** Where the result belongs when that is not the conversation on screen, or why it cannot be committed. */
export function SourceNote({ text, onReturn, onPolishCurrent }: SourceNoteProps) {
  return (
    <div className="polish-source-note">
      <p>{text}</p>
      {(onReturn || onPolishCurrent) && (
        <div className="polish-source-actions">
          {onReturn && (
            <Button variant="subtle" size="sm" onClick={onReturn}>
              返回原对话
            </Button>
          )}
          {onPolishCurrent && (
            <Button variant="subtle" size="sm" onClick={onPolishCurrent}>
              润色当前草稿
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
