import { useEffect, useId, useRef } from 'react';
import { type PickerEntry, type PickerKind, type RankedEntry, useApp, usePicker } from '../../app';
import { Modal } from '../shared';
import './picker.css';

const KIND_LABELS: Record<PickerKind, string> = {
  favorite: '收藏',
  fixed: '固定内容',
  parked: '挂起',
  conversation: '对话',
  action: '操作',
};

/** What Enter does to each kind, said under the preview. */
const KIND_EFFECTS: Record<PickerKind, string> = {
  favorite: 'Enter 插入到输入框',
  fixed: 'Enter 设为当前对话的固定内容',
  parked: 'Enter 回填到输入框',
  conversation: 'Enter 打开对话',
  action: 'Enter 执行',
};

/** A long body shows its head: the preview is a glance, not a reader. */
const PREVIEW_CHARS = 4000;

function MatchedName({ name, matches }: { name: string; matches: readonly number[] }) {
  if (matches.length === 0) return <>{name}</>;
  const hit = new Set(matches);
  const parts: React.ReactNode[] = [];
  let run = '';
  let runHit = false;
  const flush = (at: number) => {
    if (!run) return;
    parts.push(runHit ? <mark key={at}>{run}</mark> : run);
    run = '';
  };
  for (let i = 0; i < name.length; i++) {
    const isHit = hit.has(i);
    if (isHit !== runHit) {
      flush(i);
      runHit = isHit;
    }
    run += name[i];
  }
  flush(name.length);
  return <>{parts}</>;
}

function Preview({ entry }: { entry: PickerEntry | undefined }) {
  if (!entry) return <div className="picker-preview picker-preview--empty">没有匹配的内容</div>;
  const body =
    entry.preview.length > PREVIEW_CHARS ? `${entry.preview.slice(0, PREVIEW_CHARS)}…` : entry.preview;
  return (
    <section className="picker-preview" aria-label="预览">
      <div className="picker-preview-head">
        <span className="picker-kind">{KIND_LABELS[entry.kind]}</span>
        {entry.template ? <span className="picker-kind picker-kind--template">模板</span> : null}
        <span className="picker-preview-name">{entry.name}</span>
      </div>
      {body ? (
        <pre className="picker-preview-body" data-testid="picker-preview">
          {body}
        </pre>
      ) : null}
      <div className="picker-preview-effect">{KIND_EFFECTS[entry.kind]}</div>
    </section>
  );
}

/** The quick picker: type to rank, arrows to move, Enter to act, Escape to leave. */
export function QuickPicker() {
  const open = usePicker((s) => s.open);
  if (!open) return null;
  return <OpenPicker />;
}

function OpenPicker() {
  const { picker } = useApp();
  const query = usePicker((s) => s.query);
  const results = usePicker((s) => s.results);
  const highlighted = usePicker((s) => s.highlighted);
  const listId = useId();
  const list = useRef<HTMLDivElement>(null);
  const current: RankedEntry | undefined = results[highlighted];

  // Only a moved highlight scrolls: measuring the list as the picker opens would cost the key's frame.
  const shownHighlight = useRef(highlighted);
  useEffect(() => {
    if (shownHighlight.current === highlighted) return;
    shownHighlight.current = highlighted;
    list.current
      ?.querySelector<HTMLElement>(`[data-index="${highlighted}"]`)
      ?.scrollIntoView({ block: 'nearest' });
  }, [highlighted]);

  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      picker.move(event.key === 'ArrowDown' ? 1 : -1);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (current) void picker.choose(current.entry);
    }
  };

  return (
    <Modal open title="快速选择" width={860} onClose={() => picker.close()} className="picker" noPadding>
      <div className="picker-search">
        <input
          className="picker-input"
          data-autofocus=""
          role="combobox"
          aria-label="搜索收藏、固定内容、挂起、对话和操作"
          aria-expanded="true"
          aria-controls={listId}
          aria-activedescendant={current ? `${listId}-${highlighted}` : undefined}
          placeholder="搜索收藏、固定内容、挂起、对话和操作…"
          value={query}
          spellCheck={false}
          onChange={(e) => picker.setQuery(e.target.value)}
          onKeyDown={onKeyDown}
        />
      </div>
      <div className="picker-body">
        <div ref={list} id={listId} className="picker-list" role="listbox" aria-label="结果">
          {results.map(({ entry, nameMatches }, index) => (
            // biome-ignore lint/a11y/useKeyWithClickEvents: the search field's arrows and Enter cover the keyboard
            <div
              key={entry.key}
              id={`${listId}-${index}`}
              role="option"
              tabIndex={-1}
              aria-selected={index === highlighted}
              data-index={index}
              className={index === highlighted ? 'picker-item picker-item--on' : 'picker-item'}
              onMouseMove={() => picker.highlight(index)}
              onClick={() => void picker.choose(entry)}
            >
              <span className="picker-kind">{KIND_LABELS[entry.kind]}</span>
              <span className="picker-item-name">
                <MatchedName name={entry.name} matches={nameMatches} />
              </span>
              {entry.template ? <span className="picker-item-badge">模板</span> : null}
            </div>
          ))}
        </div>
        <Preview entry={current?.entry} />
      </div>
    </Modal>
  );
}
