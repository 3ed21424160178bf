import { Button, Modal } from '../shared';

/** Picks the format of an export; choosing one starts it and closes the dialog at once. */
export function ExportFormatDialog({
  open,
  onClose,
  onJson,
  onMarkdown,
}: {
  open: boolean;
  onClose: () => void;
  onJson: () => void;
  onMarkdown: () => void;
}) {
  const choose = (run: () => void) => () => {
    onClose();
    run();
  };
  return (
    <Modal
      open={open}
      onClose={onClose}
      title="选择导出格式"
      width={380}
      footer={
        <>
          <Button variant="primary" size="sm" onClick={choose(onJson)}>
            JSON
          </Button>
          <Button variant="subtle" size="sm" onClick={choose(onMarkdown)}>
            Markdown
          </Button>
          <Button variant="subtle" size="sm" onClick={onClose}>
            取消
          </Button>
        </>
      }
    >
      <p className="settings-dialog-text">选择导出的文件格式：</p>
    </Modal>
  );
}
