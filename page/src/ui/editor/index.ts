export {
  computeEnter,
  DEFAULT_ENTER_BEHAVIOR,
  type EnterBehavior,
  type EnterEdit,
  enterCommand,
} from './enter';
export {
  clampFontSize,
  ctrlWheelZoom,
  FONT_SIZE_MAX,
  FONT_SIZE_MIN,
  FONT_SIZE_SAVE_DELAY_MS,
  useFontZoom,
  zoomFontSize,
} from './fontZoom';
export { buildPreview, livePreview } from './livePreview';
export {
  DEFAULT_EDITOR_FONT_SIZE,
  DEFAULT_EDITOR_TEXT_COLOR,
  DEFAULT_MARKDOWN_COLOR,
  MarkdownEditor,
  type MarkdownEditorHandle,
  type MarkdownEditorProps,
} from './MarkdownEditor';
export { MarkdownStyleWarmup } from './MarkdownStyleWarmup';
export { renumberDoc, renumberLines, renumberOnChange, renumberText, type TextChange } from './renumber';
