import { type ChangeEvent, useRef, useState } from 'react';
import { Button } from '../shared';
import { SettingsGroup, SettingsRow } from './controls';
import { ExportFormatDialog } from './ExportFormatDialog';
import './backup.css';

export interface DataBackupActions {
  exportJson(): void;
  exportMarkdown(): void;
  importFile(file: File): unknown;
}

/** Export of the whole library as a file, and import of a backup file merged in by id. */
export function DataBackupGroup({ actions }: { actions: DataBackupActions }) {
  const [choosingFormat, setChoosingFormat] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  const picked = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared at once, so picking the same file again later still counts as a change.
    event.target.value = '';
    if (file) actions.importFile(file);
  };

  return (
    <SettingsGroup
      title="数据备份"
      footnote="导入 不清除当前库内容，会按 id 增量合并，如有冲突以导入文件为准。"
    >
      <SettingsRow label="导出 / 导入全量数据">
        <div className="settings-buttons">
          <Button variant="subtle" size="sm" onClick={() => setChoosingFormat(true)}>
            导出
          </Button>
          <Button variant="subtle" size="sm" onClick={() => picker.current?.click()}>
            导入
          </Button>
          <input
            ref={picker}
            type="file"
            accept=".json,application/json"
            className="settings-file-picker"
            tabIndex={-1}
            aria-label="选择要导入的备份文件"
            onChange={picked}
          />
        </div>
      </SettingsRow>
      <ExportFormatDialog
        open={choosingFormat}
        onClose={() => setChoosingFormat(false)}
        onJson={actions.exportJson}
        onMarkdown={actions.exportMarkdown}
      />
    </SettingsGroup>
  );
}
