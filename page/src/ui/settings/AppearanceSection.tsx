import type { CSSProperties } from 'react';
import { EDITOR_TEXT_COLOR_PRESETS, MARKDOWN_COLOR_PRESETS } from '../../store';
import { FONT_SIZE_MAX, FONT_SIZE_MIN } from '../editor/fontZoom';
import { ColorChoice, SettingsGroup, SettingsRow } from './controls';
import { useSetting } from './useSetting';

const FONT_SIZE_LABEL = '编辑框字体大小（在输入框中按住 Ctrl 键并滚动滚轮，也可以调整字体大小）';

export function AppearanceSection() {
  const [textColor, setTextColor] = useSetting('editorTextColor');
  const [accentColor, setAccentColor] = useSetting('markdownAccentColor');
  const [fontSize, setFontSize] = useSetting('editorFontSize');
  const fillPercent = Math.min(
    100,
    Math.max(0, ((fontSize - FONT_SIZE_MIN) / (FONT_SIZE_MAX - FONT_SIZE_MIN)) * 100),
  );

  return (
    <>
      <SettingsGroup title="颜色">
        <SettingsRow stacked label="编辑框字体颜色">
          <ColorChoice
            value={textColor}
            presets={EDITOR_TEXT_COLOR_PRESETS}
            swatchLabel="选择颜色"
            customLabel="自定义字体颜色"
            onChange={setTextColor}
          />
        </SettingsRow>
        <SettingsRow stacked label="Markdown 渲染颜色">
          <ColorChoice
            value={accentColor}
            presets={MARKDOWN_COLOR_PRESETS}
            swatchLabel="选择 Markdown 渲染颜色"
            customLabel="自定义 Markdown 渲染颜色"
            onChange={setAccentColor}
          />
        </SettingsRow>
      </SettingsGroup>
      <SettingsGroup title="字号">
        <SettingsRow
          stacked
          label={FONT_SIZE_LABEL}
          labelExtra={<span className="settings-value">{fontSize}px</span>}
        >
          <input
            type="range"
            className="settings-slider"
            min={FONT_SIZE_MIN}
            max={FONT_SIZE_MAX}
            step={1}
            value={fontSize}
            aria-label="编辑框字体大小"
            style={{ '--fill': `${fillPercent}%` } as CSSProperties}
            onChange={(event) => setFontSize(Number(event.target.value))}
          />
        </SettingsRow>
      </SettingsGroup>
    </>
  );
}
