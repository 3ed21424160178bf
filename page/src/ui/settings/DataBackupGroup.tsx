import { type ChangeEvent, useRef, useState } from 'react';
import type { BackupStatus } from '../../account/backup';
import { Button } from '../shared';
import { SettingsGroup, SettingsRow } from './controls';
import { ExportFormatDialog } from './ExportFormatDialog';
import './backup.css';

export interface DataBackupActions {
  exportJson(): void;
  exportMarkdown(): void;
  importFile(file: File): unknown;
}

const count = (n: number) => n.toLocaleString('zh-CN');

/** The line under the buttons: how far a long export or import is, or where the last export went. */
function StatusLine({ status }: { status: BackupStatus }) {
  const { progress, lastExport } = status;
  if (progress) {
    const verb = progress.kind === 'export' ? '正在导出…' : '正在导入…';
    return (
      <div className="backup-status" role="status">
        <span>
          {verb} {count(progress.done)} / {count(progress.total)} 条记录
        </span>
        <progress
          className="backup-progress"
          value={progress.done}
          max={Math.max(progress.total, 1)}
          aria-label={progress.kind === 'export' ? '导出进度' : '导入进度'}
        />
      </div>
    );
  }
  if (lastExport) {
    return (
      <div className="backup-status" role="status">
        已导出 {lastExport.fileName}，保存在{lastExport.folder ? ` ${lastExport.folder}` : '下载文件夹'}
      </div>
    );
  }
  return null;
}

const IDLE: BackupStatus = { progress: null, lastExport: null };

/** Export of the whole library as a file, and import of a backup file merged in by id. */
export function DataBackupGroup({
  actions,
  status = IDLE,
}: {
  actions: DataBackupActions;
  status?: BackupStatus;
}) {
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
      <StatusLine status={status} />
      <ExportFormatDialog
        open={choosingFormat}
        onClose={() => setChoosingFormat(false)}
        onJson={actions.exportJson}
        onMarkdown={actions.exportMarkdown}
      />
    </SettingsGroup>
  );
}
